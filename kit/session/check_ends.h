#pragma once

#include <functional>
#include <optional>
#include <string>

struct RunEnds;

// The configuration check's harness: while it walks start-up's own steps, the run's ends
// stop the step where start-up would have ended or trapped; nothing is logged, shown,
// waited for or ended.

// Where a step of start-up would have stopped: FatalExit's message, or the error code that
// reached the trap.
struct Stop {
  std::string message;
  int errorCode = 0;
};

// The check's ends, in the run for this object's lifetime.
class CheckEnds {
 public:
  CheckEnds();
  ~CheckEnds();
  CheckEnds(const CheckEnds&) = delete;
  CheckEnds& operator=(const CheckEnds&) = delete;

 private:
  const RunEnds* previous_;
};

// Runs one of start-up's own steps; where it would have stopped, or nothing.
std::optional<Stop> TryStep(const std::function<void()>& step);
