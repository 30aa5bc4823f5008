#include "kit/terminal/terminal_owner.h"

#include <utility>

#include "kit/session/door_session.h"
#include "platform/platform.h"

void AttachSysopTerminal() {
  if (!platform().attachSysopTerminal) return;
  auto attach = std::move(platform().attachSysopTerminal);
  platform().attachSysopTerminal = nullptr;
  attach();
}

void AttachSysopTerminalUnlessFossil() {
  if (session.comPort == 0 || session.useFossil != 1) AttachSysopTerminal();
}
