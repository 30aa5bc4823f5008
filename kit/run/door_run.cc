/*
 * Keeps the current run in one pointer, which RunScope sets and puts back on leaving, so nested
 * scopes must end in reverse order.
 */
#include "kit/run/door_run.h"

#include <cstdio>
#include <cstdlib>

namespace {

DoorRun* current = nullptr;

}  // namespace

DoorRun& run() {
  if (current == nullptr) {
    std::fputs("gorswald: the kit was used outside a run\n", stderr);
    std::abort();
  }
  return *current;
}

RunScope::RunScope(DoorRun& run) : previous_(current) { current = &run; }

RunScope::~RunScope() { current = previous_; }
