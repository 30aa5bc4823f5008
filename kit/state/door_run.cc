/*
 * Binds run() to a DoorRun; nested scopes restore the previous one, so they must end in reverse
 * order.
 */
#include "kit/state/door_run.h"

#include <cstdio>
#include <cstdlib>

DoorRun* run_binding::bound = nullptr;

void run_binding::NoRun() {
  std::fputs("gorswald: the kit was used outside a run\n", stderr);
  std::abort();
}

RunScope::RunScope(DoorRun& run) : previous_(run_binding::bound) { run_binding::bound = &run; }

RunScope::~RunScope() { run_binding::bound = previous_; }
