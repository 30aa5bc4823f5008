#include "kit/line/delay.h"

#include "kit/line/console_watch.h"
#include "kit/line/serial_link.h"
#include "kit/state/door_run.h"
#include "kit/state/run_ends.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/input_wait.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"

void RefreshLocalScreen() {
  if (platform().display != nullptr) platform().display->Present(platform().video);
  PublishLocalScreen();
}

void BeforeWait() {
  RefreshLocalScreen();
  FlushLink();
}

namespace {

// A wait that does not watch the watchers serves them first.
void BeforeWaitUnwatched() {
  BeforeWait();
  ServiceWatchers();
}

}  // namespace

// A hang-up cuts a pause short, unless an end is already under way: its waits (for a file
// another node holds at the save) are kept.
void Delay(int milliseconds) {
  BeforeWaitUnwatched();
  if (run().trap.ending) {
    platform().clock->Sleep(milliseconds);
  } else {
    platform().clock->SleepUnlessHungUp(milliseconds);
  }
  ActOnHangUpSignal();
}

void WaitForCaller(int milliseconds) {
  BeforeWaitUnwatched();
  const int linkFd = platform().serial != nullptr ? platform().serial->WaitFd() : -1;
  // The sysop's keys are not looked at here, nor the watchers: one pressed or connecting
  // would only end every wait early.
  platform().inputWait->Wait(-1, linkFd, -1, milliseconds);
  ActOnHangUpSignal();
}
