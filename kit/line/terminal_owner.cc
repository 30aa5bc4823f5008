/*
 * Runs the platform's attach callback unless the session has a port and uses FOSSIL; port 0 counts
 * as local whatever useFossil holds.
 */
#include "kit/line/terminal_owner.h"

#include <utility>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"

namespace {

void AttachSysopTerminal() {
  if (!platform().attachSysopTerminal) return;
  auto attach = std::move(platform().attachSysopTerminal);
  // Cleared before the call, so a nested or later one finds nothing to run.
  platform().attachSysopTerminal = nullptr;
  attach();
}

}  // namespace

void AttachSysopTerminalUnlessFossil() {
  if (run().session.comPort == 0 || run().session.useFossil != 1) AttachSysopTerminal();
}
