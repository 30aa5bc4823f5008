/*
 * Runs the platform's attach hook at most once, unless the session has a nonzero port and uses
 * FOSSIL.
 */
#include "kit/terminal/terminal_owner.h"

#include <utility>

#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "platform/platform.h"

namespace {

void AttachSysopTerminal() {
  if (!platform().attachSysopTerminal) return;
  // Taken out before it runs, so a nested call finds none.
  auto attach = std::move(platform().attachSysopTerminal);
  platform().attachSysopTerminal = nullptr;
  attach();
}

}  // namespace

void AttachSysopTerminalUnlessFossil() {
  if (run().session.comPort == 0 || run().session.useFossil != 1) AttachSysopTerminal();
}
