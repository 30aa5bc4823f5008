#pragma once

#include <functional>
#include <string>

// A terminal of 80x25 to run a program in: a tmux server of its own (its own socket, no
// configuration file), killed on destruction.
class TmuxScreen {
 public:
  TmuxScreen();
  ~TmuxScreen();
  TmuxScreen(const TmuxScreen&) = delete;
  TmuxScreen& operator=(const TmuxScreen&) = delete;

  // Starts `command` (run by tmux's shell) in the pane. False when tmux fails.
  bool Start(const std::string& command);
  // The pane's text, one line per row; with colours, SGR sequences in between.
  std::string Capture(bool colours = false) const;
  // Types the characters as they are.
  void Type(const std::string& keys) const;
  // Polls the pane until done(capture) holds; false when limitSeconds pass first.
  bool WaitFor(const std::function<bool(const std::string&)>& done, bool colours = false,
               int limitSeconds = 30) const;
  bool WaitForText(const std::string& text, int limitSeconds = 30) const;

 private:
  std::string socket_;
};
