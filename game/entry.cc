/*
 * Names the door, brings it up, seeds the random source from the clock, resets the hunt and hands
 * over to the main menu, which does not return.
 */
#include "game/entry.h"

#include <cstdint>

#include "game/game_state.h"
#include "game/menus.h"
#include "game/random.h"
#include "kit/files/config.h"
#include "kit/session/startup.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/clock.h"
#include "platform/platform.h"

void GameEntry() {
  run().session.doorName = FixedText("Gorsewald", 30);
  run().session.doorVersion = FixedText("v1.01", 10);
  DoorStartup();
  CloseConfig();
  SeedRandom(static_cast<uint32_t>(MillisecondOfDay(platform().clock->Now())));
  // A fresh HuntState means no gear and a huntChance of 50.
  hunt() = HuntState{};
  MainMenu();
}
