/*
 * Turns the run's ends into Stop exceptions: while a CheckEnds lives, run().ends points at
 * handlers that throw, and TryStep hands the caught Stop back as a value.
 */
#include "kit/session/check_ends.h"

#include <cstdint>

#include "kit/state/door_run.h"
#include "kit/state/run_ends.h"

namespace {

[[noreturn]] void StopAtTrap(int errorCode) { throw Stop{"", errorCode}; }
[[noreturn]] void StopAtFatalExit(const std::string& message, int16_t) { throw Stop{message, 0}; }
[[noreturn]] void StopAtShutdown(int16_t) { throw Stop{}; }
constexpr RunEnds kCheckEnds{StopAtTrap, StopAtFatalExit, StopAtShutdown};

}  // namespace

CheckEnds::CheckEnds() : previous_(run().ends) { run().ends = &kCheckEnds; }

// Nested objects must go in reverse order of creation, or an outdated pointer is put back.
CheckEnds::~CheckEnds() { run().ends = previous_; }

std::optional<Stop> TryStep(const std::function<void()>& step) {
  try {
    step();
  } catch (const Stop& stop) {
    // Only a Stop is caught; other exceptions pass on to the caller.
    return stop;
  }
  return std::nullopt;
}
