/*
 * Turns a plain return, a ProgramEnd or a standard exception from the entry into an exit code.
 */
#include "kit/session/serve_caller.h"

#include <new>
#include <stdexcept>

#include "kit/session/shutdown.h"
#include "kit/state/run_ends.h"
#include "platform/files.h"
#include "platform/program_end.h"

namespace {

int EndOnProgramError(int errorCode) {
  try {
    // A ProgramEnd thrown inside one of ServeCaller's handlers would pass by the handlers beside
    // it, so it is caught here for its code.
    ErrorTrap(errorCode);
  } catch (const ProgramEnd& end) {
    return end.code;
  }
  return 0;
}

}  // namespace

int ServeCaller(void (*entry)()) {
  InstallDoorEnds();
  try {
    entry();
  } catch (const ProgramEnd& end) {
    return end.code;
  } catch (const std::bad_alloc&) {
    return EndOnProgramError(dos_error::kOutOfMemory);
  } catch (const std::out_of_range&) {
    return EndOnProgramError(dos_error::kSubscriptOutOfRange);
  } catch (const std::exception&) {
    return EndOnProgramError(dos_error::kIllegalFunction);
  }
  return 0;
}
