#include "kit/state/run_ends.h"

#include <cstdio>
#include <cstdlib>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/hang_up.h"

namespace {

// A run whose ends were never installed, or a handler of an end that came back, is a fault
// of the program.
[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "gorswald: %s\n", what);
  std::abort();
}

const RunEnds& Ends() {
  if (run().ends == nullptr) Fault("the run's ends were not installed");
  return *run().ends;
}

}  // namespace

void ErrorTrap(int errorCode) { Ends().errorTrap(errorCode); }

bool ErrorTrapBusy() { return run().trap.busy; }

void FatalExit(const std::string& message, int16_t writeBack) {
  Ends().fatalExit(message, writeBack);
  Fault("FatalExit came back");
}

void DoorShutdown(int16_t writeBack) {
  Ends().doorShutdown(writeBack);
  Fault("DoorShutdown came back");
}

void CarrierLost() {
  run().trap.hungUp = true;
  FatalExit("Carrier Lost!!, Terminating...", 1);
}

void HungUpDuringStartup() {
  run().trap.hungUp = true;
  FatalExit("Caller hung up during start-up!!, Terminating...", 0);
}

// Before the caller's record is loaded and matched there is nothing to save, and nothing of
// the caller's is written; after, the end is the one a lost carrier makes.
void ActOnHangUpSignal() {
  if (!HangUpSignalled() || run().trap.ending || run().trap.busy) return;
  if (run().session.playerLoaded == 1) CarrierLost();
  HungUpDuringStartup();
}

void TellEnd(const std::string& message) {
  if (run().tellEnd) run().tellEnd(message);
}
