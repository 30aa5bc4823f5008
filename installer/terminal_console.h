#pragma once

#include <termios.h>

#include <optional>
#include <ostream>
#include <string>

#include "installer/console.h"

// Answers typed at a terminal. Lines are read in the terminal's own line mode, so its echo
// shows them (in the colour set before the read) and its editing keys work; a key is read
// alone with echo and line mode off. The terminal's settings are put back after every key,
// at the end, and when a signal ends the program.
class TerminalConsole : public Console {
 public:
  TerminalConsole(int fd, std::ostream& out);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  std::optional<std::string> ReadLine() override;
  std::optional<char> ReadKey() override;
  bool EchoesLines() const override { return true; }

 private:
  void SetMode(const termios& mode);
  // The rest of a key that sends several bytes (an escape sequence).
  void DropRestOfKey();

  int fd_;
  std::ostream& out_;
  termios saved_{};
  termios line_mode_{};
  termios key_mode_{};
};
