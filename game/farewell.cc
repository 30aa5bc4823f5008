#include "game/farewell.h"

#include "kit/run/door_run.h"
#include "kit/run/run_ends.h"
#include "kit/terminal/delay.h"
#include "kit/terminal/screen_output.h"

void ReturnToLord() {
  ClearScreen();
  MoveCursor(5, 1);
  WriteColored(12, 0, 0, "Returning to mundane and boring regular LORD...", 1);
  WriteColored(12, 0, 0, "Have Fun!  ;)", 1);
  TellEnd(kCallerQuit);
  Delay(3000);
  DoorShutdown(1);
}
