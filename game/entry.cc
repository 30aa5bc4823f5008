#include "game/entry.h"

#include <cstdint>

#include "game/game_state.h"
#include "game/menus.h"
#include "game/random.h"
#include "kit/files/config.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/session/startup.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace {

// The time of day in milliseconds since midnight.
uint32_t TimeOfDaySeed() {
  LocalTime now = platform().clock->Now();
  return static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 +
                               now.millisecond);
}

}  // namespace

void GameEntry() {
  run().session.doorName = FixedText("Gorsewald", 30);
  run().session.doorVersion = FixedText("v1.01", 10);
  DoorStartup();
  CloseConfig();
  SeedRandom(TimeOfDaySeed());
  hunt() = HuntState{};
  MainMenu();
}
