#include "installer/terminal_console.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

// What a signal handler needs to put the terminal back.
int g_fd = -1;
termios g_saved;

constexpr char kResetColor[] = "\x1b[0m";
// SIGPIPE too: a screen piped to a reader that has gone ends the program at a flush.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void RestoreAndEnd(int signal_number) {
  tcsetattr(g_fd, TCSANOW, &g_saved);
  if (write(STDOUT_FILENO, kResetColor, sizeof kResetColor - 1) < 0) {
    // Nothing more can be done for the screen while ending.
  }
  ::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void SetSignalHandlers(void (*handler)(int)) {
  for (int signal_number : kEndingSignals) ::signal(signal_number, handler);
}

// One byte, retried when a signal interrupts; nothing at the end of input or on an error.
std::optional<char> ReadByte(int fd) {
  char byte;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace

TerminalConsole::TerminalConsole(int fd, std::ostream& out) : fd_(fd), out_(out) {
  tcgetattr(fd_, &saved_);
  line_mode_ = saved_;
  line_mode_.c_lflag |= ICANON | ECHO;
  line_mode_.c_iflag |= ICRNL;
  key_mode_ = saved_;
  key_mode_.c_lflag &= ~(ICANON | ECHO);
  key_mode_.c_cc[VMIN] = 1;
  key_mode_.c_cc[VTIME] = 0;
  g_fd = fd_;
  g_saved = saved_;
  SetSignalHandlers(RestoreAndEnd);
}

TerminalConsole::~TerminalConsole() {
  tcsetattr(fd_, TCSANOW, &saved_);
  SetSignalHandlers(SIG_DFL);
}

void TerminalConsole::SetMode(const termios& mode) { tcsetattr(fd_, TCSANOW, &mode); }

std::optional<std::string> TerminalConsole::ReadLine() {
  SetMode(line_mode_);
  out_.flush();
  std::string line;
  for (;;) {
    const std::optional<char> byte = ReadByte(fd_);
    if (!byte) {
      if (line.empty()) return std::nullopt;
      return line;
    }
    if (*byte == '\n') return line;
    line += *byte;
  }
}

std::optional<char> TerminalConsole::ReadKey() {
  SetMode(key_mode_);
  out_.flush();
  const std::optional<char> key = ReadByte(fd_);
  if (key == '\x1b') DropRestOfKey();
  SetMode(line_mode_);
  return key;
}

void TerminalConsole::DropRestOfKey() {
  // A terminal sends a key's sequence at once; a short wait catches all of it.
  constexpr int kSequenceGapMs = 30;
  pollfd waiting{fd_, POLLIN, 0};
  while (poll(&waiting, 1, kSequenceGapMs) == 1 && (waiting.revents & POLLIN) != 0) {
    if (!ReadByte(fd_)) return;
  }
}
