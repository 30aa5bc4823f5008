#include "kit/terminal/terminal_owner.h"

#include <utility>

#include "kit/session/door_run.h"
#include "kit/session/door_session.h"
#include "platform/platform.h"

void AttachSysopTerminal() {
  if (!platform().attachSysopTerminal) return;
  auto attach = std::move(platform().attachSysopTerminal);
  platform().attachSysopTerminal = nullptr;
  attach();
}

void AttachSysopTerminalUnlessFossil() {
  if (run().session.comPort == 0 || run().session.useFossil != 1) AttachSysopTerminal();
}
