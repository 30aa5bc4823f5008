#pragma once

#include <cstdint>

#include "game/random.h"
#include "kit/state/door_run.h"

// The hunter's gear and rounds; they live for one visit only.
struct GearFlags {
  int16_t hasRifle = 0;
  int16_t hasShotgun = 0;
  int16_t hasLicense = 0;
  int16_t hasSticker = 0;
  int16_t hasMap = 0;
  int16_t hasSurvivalKit = 0;
  int16_t hasKnife = 0;
  int16_t hasBinoculars = 0;
  int16_t shells16Gauge = 0;
  int16_t rounds25Odd6 = 0;
  int16_t rounds44Magnum = 0;
};

// What the hunter has and has chosen this visit; the game's entry starts it afresh.
struct HuntState {
  GearFlags gear;
  int16_t rifleChoice = 0;    // 1 the 25-odd-6, 2 the .44 magnum
  int16_t huntChance = 50;    // 50 to 90
  int16_t heardHotSpots = 0;  // the guide has spoken this visit
};

// The game's part of the run.
struct GameRun : RunPart {
  HuntState hunt;
  RandomSource random;
};

// The game's part of the run under way, made on first use.
GameRun& game();
inline HuntState& hunt() { return game().hunt; }

// The map, the binoculars, a lesson and the guide each add 10 while it is below 90.
void RaiseHuntChance();
