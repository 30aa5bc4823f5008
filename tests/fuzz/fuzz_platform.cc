/*
 * Gives each fuzz input a fresh run on a platform whose clock and waits return at once, so time
 * spent waiting never slows the fuzzer. The platform objects are static and shared by successive
 * sessions.
 */
#include "tests/fuzz/fuzz_platform.h"

#include "kit/session/shutdown.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/speaker.h"

namespace {

class StillClock : public Clock {
 public:
  LocalTime Now() override { return {2026, 12, 22, 12, 0, 0, 0}; }
  void Sleep(int) override {}
  void SleepUnlessHungUp(int) override {}
};

class NoWait : public InputWait {
 public:
  bool Wait(int, int, int, int) override { return false; }
};

}  // namespace

FuzzSession::FuzzSession() {
  static PosixFileSystem files;
  static StillClock clock;
  static NoKeyboard keyboard;
  static NoSpeaker speaker;
  static NoDisplay display;
  static NoWait wait;
  // The file system outlives the session, so files an earlier input left open are closed here.
  files.CloseAll();
  InstallDoorEnds();
  run_.session.crlf = "\r\n";
  InstallPlatform({.files = &files,
                   .clock = &clock,
                   .keyboard = &keyboard,
                   .speaker = &speaker,
                   .display = &display,
                   .inputWait = &wait});
}

std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void RunToEnd(void (*body)()) {
  try {
    // Only ProgramEnd is caught; another exception leaves this function and reaches the fuzzer.
    body();
  } catch (const ProgramEnd&) {
  }
}
