/*
 * Shows the parting lines, reports the caller's quit before the pause so that it is known at once,
 * then shuts the door down.
 */
#include "game/farewell.h"

#include "kit/line/delay.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/run_ends.h"

void ReturnToLord() {
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(12, 0, 0, "Returning to mundane and boring regular LORD...", 1);
  WriteColored(12, 0, 0, "Have Fun!  ;)", 1);
  TellEnd(kCallerQuit);
  Delay(3000);
  DoorShutdown(1);
}
