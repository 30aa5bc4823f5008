/*
 * Presents the local screen, attaches the sysop's terminal and paces the door.
 */
#include "kit/terminal/delay.h"

#include <utility>

#include "kit/session/door_session.h"
#include "kit/session/shutdown.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/platform.h"

void RefreshLocalScreen() {
  if (platform().display != nullptr) platform().display->Present(platform().video);
}

void AttachSysopTerminal() {
  if (!platform().attachSysopTerminal) return;
  auto attach = std::move(platform().attachSysopTerminal);
  // Cleared before the call, so a nested or later call attaches nothing.
  platform().attachSysopTerminal = nullptr;
  attach();
}

void AttachSysopTerminalUnlessFossil() {
  if (session.comPort == 0 || session.useFossil != 1) AttachSysopTerminal();
}

void Delay(int milliseconds) {
  RefreshLocalScreen();
  platform().clock->Sleep(milliseconds);
  // A hang-up signal during the sleep can end the run here, so Delay may not return.
  ActOnHangUpSignal();
}
