// Drives a SysopTerminal on the terminal it runs in, for the tests that watch it from tmux.
// It shows a known screen, then logs each key it gets, one line of hex bytes per key, to
// the file named by its argument. Some keys also act:
//   c  changes row 1 and hides the cursor;   b  sounds a tone;
//   q  detaches, logs whether the terminal's modes came back, waits for a line, ends.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/sysop_terminal.h"
#include "platform/video.h"

namespace {

void PutText(VideoMemory& video, int row, int column, const std::string& text, uint8_t attr) {
  for (char c : text) video.Put(row, column++, static_cast<uint8_t>(c), attr);
}

VideoMemory KnownScreen() {
  VideoMemory video;
  for (int row = 1; row <= VideoMemory::kRows; ++row)
    PutText(video, row, 1, std::string(VideoMemory::kColumns, ' '), 0x07);
  PutText(video, 1, 1, "Gorsewald", 0x0A);
  PutText(video, 2, 1, std::string(10, '\xC4'), 0x07);
  PutText(video, 3, 1, "Blink", 0x9C);
  PutText(video, 25, 70, "END", 0x1E);
  video.cursorCell = 2 * VideoMemory::kColumns + 4;  // row 3, column 5
  video.cursorShown = true;
  return video;
}

std::string Hex(const std::string& key) {
  std::string line;
  char byte[4];
  for (unsigned char c : key) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    line += (line.empty() ? "" : " ") + std::string(byte);
  }
  return line;
}

bool ModesRestored() {
  termios modes{};
  return tcgetattr(STDIN_FILENO, &modes) == 0 && (modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (!SysopTerminal::Usable()) return 3;
  SysopTerminal terminal;
  if (!terminal.Attach()) return 4;
  VideoMemory video = KnownScreen();
  terminal.Present(video);
  std::ofstream log(argv[1]);
  for (;;) {
    pollfd wait{terminal.WaitFd(), POLLIN, 0};
    poll(&wait, 1, -1);
    while (terminal.KeyWaiting()) {
      const std::string key = terminal.TakeKey();
      log << Hex(key) << std::endl;
      if (key == "c") {
        PutText(video, 1, 1, "Changed  ", 0x0F);
        video.cursorShown = false;
        terminal.Present(video);
      } else if (key == "b") {
        terminal.Tone(3140, 1.25);
      } else if (key == "q") {
        terminal.Detach();
        terminal.Detach();
        log << (ModesRestored() ? "restored" : "not restored") << std::endl;
        std::string line;
        std::getline(std::cin, line);
        return 0;
      }
    }
  }
}
