#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/state/door_run.h"

// The machine as the fuzzers see it: no sysop, no caller's line, a clock that stands still
// unless slept, the real file system. Each input runs in a session of its own: a fresh
// run, bound while the session lives.
class FuzzSession {
 public:
  FuzzSession();

 private:
  DoorRun run_;
  RunScope scope_{run_};
};

std::string Bytes(const uint8_t* data, size_t size);

// Runs body; an end of the program (FatalExit, DoorShutdown) is an ordinary outcome.
void RunToEnd(void (*body)());
