#include "game/entry.h"

#include <cstdint>

#include "game/game_state.h"
#include "game/menus.h"
#include "game/random.h"
#include "kit/session/door_session.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// The configuration reader leaves VORNIK.DAT open for the game to close.
void CloseConfigFile() {
  if (session.configFile >= 0) {
    platform().files->Close(session.configFile);
    session.configFile = -1;
  }
}

// The time of day in milliseconds since midnight.
uint32_t TimeOfDaySeed() {
  LocalTime now = platform().clock->Now();
  return static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 +
                               now.millisecond);
}

}  // namespace

void GameEntry() {
  session.doorName = FixedText("Gorsewald", 30);
  session.doorVersion = FixedText("v1.01", 10);
  DoorStartup();
  CloseConfigFile();
  SeedRandom(TimeOfDaySeed());
  ResetGameState();
  MainMenu();
}
