#pragma once

#include <string>

// The sysop's keyboard. A key is one character, or the character 0 followed by the PC scan
// code for an extended key (F1-F10 59-68, Up 72, Down 80, Left 75, Right 77, Home 71,
// End 79, PgUp 73, PgDn 81, Ins 82, Del 83).
// F1's scan code; F2 to F10 follow it.
constexpr int kF1ScanCode = 59;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // The next key; empty when none is waiting.
  virtual std::string TakeKey() = 0;
  // A descriptor that becomes readable when a key arrives, or -1.
  virtual int WaitFd() const = 0;
};

// No sysop at the machine: no key ever comes.
class NoKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::string TakeKey() override { return {}; }
  int WaitFd() const override { return -1; }
};
