#include "kit/screen/input.h"

#include <algorithm>

#include "kit/line/console_watch.h"
#include "kit/line/delay.h"
#include "kit/line/serial_link.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_output.h"
#include "kit/screen/time_status.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/clock.h"
#include "platform/hang_up.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"

namespace {

constexpr int kF1 = kF1ScanCode;
constexpr int kF2 = kF1ScanCode + 1;
constexpr int kF3 = kF1ScanCode + 2;
constexpr int kF4 = kF1ScanCode + 3;

// Nothing to do until a key, the caller, or the clock's next minute (when a time check
// can change its answer): block instead of spinning. The status row is brought up to the
// count first, as the next pass of a busy wait would do at once.
void WaitForInput() {
  StatusLine();
  BeforeWait();
  int linkFd = platform().serial != nullptr ? platform().serial->WaitFd() : -1;
  int timeout = MillisecondsToNextMinute(platform().clock->Now());
  if (platform().inputWait->Wait(platform().keyboard->WaitFd(), linkFd, WatchFd(), timeout))
    ServiceWatchers();
}

constexpr char kCtrlC = 3;

// A local session's terminal is in raw mode, so the sysop's Ctrl-C comes as a key: it ends
// the session as SIGINT does.
std::string TakeKeyboardKey() {
  std::string key = platform().keyboard->TakeKey();
  if (key.size() == 1 && key[0] == kCtrlC && run().session.localMode == 1) {
    NoteHangUp();
    ActOnHangUpSignal();
  }
  return key;
}

// The next key from the sysop's keyboard or a watcher, else from the caller; empty when none
// has one. A watcher's keys are the sysop's.
std::string TakeKey() {
  std::string key = platform().keyboard->KeyWaiting() ? TakeKeyboardKey() : WatcherKey();
  if (key.empty() && CommCharsWaiting() == 1)
    key = std::string(1, static_cast<char>(CommReadChar()));
  if (!key.empty()) NoteInput();
  return key;
}

void SysopKey(int code, int16_t& waitStartTimeLeft) {
  switch (code) {
    case kF1: {  // five more minutes, up to 999; never fewer than there were
      int16_t before = run().session.timeLeft;
      run().session.timeLeft =
          static_cast<int16_t>(std::max<int>(before, std::min(before + 5, 999)));
      waitStartTimeLeft = static_cast<int16_t>(waitStartTimeLeft + run().session.timeLeft - before);
      break;
    }
    case kF2: {  // five fewer
      int16_t before = run().session.timeLeft;
      run().session.timeLeft = static_cast<int16_t>(std::max(run().session.timeLeft - 5, 1));
      waitStartTimeLeft = static_cast<int16_t>(waitStartTimeLeft + run().session.timeLeft - before);
      break;
    }
    case kF3:  // back to LORD
      ClearScreen();
      WriteColored(15, 0, 0, "The SysOp is Returning you to LORD!!", 1);
      Delay(2000);
      run().trap.endMessage = kSysopReturned;
      DoorShutdown(1);
    case kF4:  // hang up
      CommSetDTR(0);
      run().trap.endMessage = kSysopHungUp;
      DoorShutdown(1);
    default:
      break;
  }
}

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDelete = 127;  // what most telnet clients send for the Backspace key

// ReadKey; within a line the keys typed ahead are the line's own and are kept.
void WaitForKey(std::string& key, bool dropTypeAhead) {
  SetColor(run().session.curFore, run().session.curBack, 0);
  console().PlaceLocalCursor();
  if (dropTypeAhead) {
    if (platform().keyboard->KeyWaiting()) TakeKeyboardKey();
    DrainModem();
  }
  int16_t waitStartTimeLeft = run().session.timeLeft;
  for (;;) {
    ActOnHangUpSignal();
    StatusLine();
    UpdateTimeLeft();
    if (run().session.timeLeft < 3) TimeCheck(1);
    if (waitStartTimeLeft - run().session.timeLeft >= 3) TimeCheck(2);
    std::string taken = TakeKey();
    if (taken.empty()) {
      WaitForInput();
      continue;
    }
    const uint8_t c = static_cast<uint8_t>(taken.back());
    if (taken.size() == 1 && c >= 32 && c <= 122) {
      key = taken;
      return;
    }
    if (taken.size() == 1 && c == 13) {
      key.clear();
      return;
    }
    if (taken.size() == 1 && (c == kBackspace || c == kDelete)) {
      key = std::string(1, static_cast<char>(kBackspace));
      return;
    }
    // Only the sysop's extended keys act; everything else is dropped.
    if (taken.size() == 2 && taken[0] == '\0') SysopKey(c, waitStartTimeLeft);
  }
}

}  // namespace

void DrainModem() {
  while (CommCharsWaiting() == 1) CommReadChar();
}

void ReadKey(std::string& key) { WaitForKey(key, true); }

void ReadLine(const std::string& prompt, std::string& result) {
  result.clear();
  DrainModem();
  console().ShowCursor(true);
  if (platform().keyboard->KeyWaiting()) TakeKeyboardKey();
  WriteColored(run().session.curFore, run().session.curBack, run().session.curBlink, prompt, 0);
  for (;;) {
    WaitForKey(run().session.lastKey, false);
    std::string echo;
    if (run().session.lastKey == "\b") {
      if (result.empty()) continue;
      result.pop_back();
      echo = "\b \b";
    } else if (run().session.lastKey.empty()) {
      echo = run().session.crlf;
    } else {
      echo = run().session.lastKey;
      result += run().session.lastKey;
    }
    EchoLocally(echo);
    CommSendString(echo);
    if (run().session.lastKey.empty()) break;
  }
  console().ShowCursor(false);
}
