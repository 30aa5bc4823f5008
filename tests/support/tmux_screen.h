#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/programs.h"

// What a capture of the pane shows.
enum class PaneLook {
  kText,           // the characters, each row's trailing blanks cut
  kColours,        // SGR sequences between the characters
  kColoursInFull,  // SGR sequences, and every row's trailing blanks kept
};

// A terminal to run a program in: a tmux server of its own (its own socket, no
// configuration file, UTF-8 whatever the locale), killed on destruction. The calls that
// give a bool are true when tmux did it and had nothing to complain about.
class TmuxScreen {
 public:
  TmuxScreen();
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Starts `command` (run by tmux's shell) on a pane of columns x rows, in `dir` unless
  // that is empty.
  bool Start(const std::string& command, int columns = 80, int rows = 25,
             const std::string& dir = "") const;
  bool Resize(int columns, int rows) const;

  // The pane, one line per row.
  std::string Capture(PaneLook look = PaneLook::kText) const;
  // tmux's `format` expanded for the pane, with a final newline: "#{cursor_x}" gives the
  // cursor's column.
  std::string Query(const std::string& format) const;

  // Runs send-keys with these arguments: key names such as F1, BSpace or C-h, or -l and
  // characters.
  bool SendKeys(const std::vector<std::string>& arguments) const;
  // Types the characters as they are.
  bool Type(const std::string& text) const;
  // Presses one key by its name.
  bool Press(const std::string& key) const;
  // Types the line and presses Enter.
  bool Answer(const std::string& line) const;

  // Captures the pane until done(capture) holds: that capture, or nothing when
  // limitSeconds pass first.
  std::optional<std::string> WaitFor(const std::function<bool(const std::string&)>& done,
                                     PaneLook look = PaneLook::kText, int limitSeconds = 30) const;
  std::optional<std::string> WaitForText(const std::string& text, int limitSeconds = 30) const;

 private:
  ProgramRun Tmux(const std::vector<std::string>& arguments) const;
  bool Quietly(const std::vector<std::string>& arguments) const;

  std::string socket_;
};
