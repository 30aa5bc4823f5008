#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kit/state/door_run.h"
#include "lordsim/sample_lord.h"
#include "platform/display.h"
#include "platform/serial_kit.h"
#include "tests/support/fake_fossil.h"
#include "tests/support/fake_platform.h"

// What an ANSI session whose terminal answered sends last: its scrolling region, origin
// mode and colour undone, and the cursor back at the start of `row`, below the last text.
inline std::string TerminalReset(int row) {
  return "\x1b[r\x1b[?6l\x1b[0m\x1b[" + std::to_string(row) + ";1H";
}

// A sysop's function key, F1 to F10, as the keyboard gives it: 0 and the scan code.
std::string FKey(int number);

// A door run inside the test: a sample LORD set-up in a fresh temporary directory, every
// platform layer replaced by a fake, and a fresh run bound for the test's length.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs body as the program would run; true when it ended through EndProgram.
  bool RunProgram(const std::function<void()>& body);
  // The kit brought up as the game's entry brings it up, on the default command tail;
  // within RunProgram. What start-up sent the caller is dropped from fossil.sent.
  void StartKit();
  // The whole door (GameEntry) with a command tail; the default names the sample set-up.
  bool RunDoor(const std::string& commandTail);
  bool RunDoor() { return RunDoor(DefaultTail()); }
  std::string DefaultTail() const;

  // Makes the sample a remote FOSSIL session whose terminal answers the ANSI question.
  void UseFossilCaller(bool answersAnsi = true);

  // The script: one step per key wait of the door.
  void Key(const std::string& key);        // a sysop key ("\0" + scan code for F-keys)
  void Keys(const std::string& eachChar);  // one step per character
  void Caller(const std::string& bytes);   // bytes from the caller's line
  void Advance(int64_t milliseconds);
  void Check(std::function<void()> check);  // runs while the door waits at that point
  void HangUp();                            // the caller's carrier drops

  // The local screen.
  std::string Row(int row) const;  // 80 characters
  uint8_t Attr(int row, int column) const;
  bool ScreenHas(const std::string& text) const;
  // Row `row` holds `text` at `column`, every character in PC attribute `attr`.
  ::testing::AssertionResult TextAt(int row, int column, const std::string& text, int attr) const;

  // The record of the sample's player as PLAYER.DAT holds it now.
  PlayerRecord SavedPlayer() const;
  std::string ErrorLog() const;  // VORNIK.ERR in the current directory or the module's

  std::string root;  // the temporary directory
  SampleLord lord;
  FakeClock clock;
  ScriptedKeyboard keyboard;
  RecordingSpeaker speaker;
  FailingFileSystem files;
  ScriptedWait wait;
  FakeFossilDriver fossil;
  SerialKit serial;
  NoDisplay display;

 private:
  DoorRun run_;
  RunScope runScope_{run_};
  std::string startDir_;
};
