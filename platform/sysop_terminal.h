#pragma once

#include <array>
#include <cwchar>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"
#include "platform/video.h"

struct screen;  // ncurses' SCREEN

// The sysop's own terminal, driven with ncursesw: it shows the video memory, gives the local
// keys and sounds the speaker as the terminal's bell. Until Attach succeeds (and after
// Detach) it draws nothing, gives no key and stays silent; before the first Attach it has
// set up nothing, neither curses nor the character-set conversion.
class SysopTerminal : public Display, public Keyboard, public Speaker {
 public:
  SysopTerminal();
  ~SysopTerminal() override;
  SysopTerminal(const SysopTerminal&) = delete;
  SysopTerminal& operator=(const SysopTerminal&) = delete;

  // Both standard streams are terminals.
  static bool Usable();

  // Takes over the terminal on the standard streams; false when it cannot be driven.
  bool Attach();
  // Gives the terminal back as it was. Safe to call at any time, more than once.
  void Detach();
  bool Attached() const { return screen_ != nullptr; }

  void Present(const VideoMemory& video) override;

  bool KeyWaiting() override;
  std::string TakeKey() override;
  int WaitFd() const override;

  void Tone(int hertz, double ticks) override;

  // A line of the program's own (plain ASCII) on the terminal's last line, under the screen
  // when the terminal has more than 25 rows; empty gives that line back to the screen.
  void ShowLastLine(const std::string& text);

 private:
  void BuildGlyphs();
  bool OnLastLine(int row) const;
  void DrawLastLine() const;
  void DrawCell(int row, int column) const;
  void DrawAll();
  void PlaceCursor() const;
  std::string ReadKey();

  screen* screen_ = nullptr;
  VideoMemory shown_;                  // what the terminal shows now
  std::array<wchar_t, 256> glyphs_{};  // CP437 byte to its Unicode character
  bool glyphsBuilt_ = false;
  std::string pendingKey_;
  std::string lastLine_;
};
