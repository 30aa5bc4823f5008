#pragma once

#include <cstdint>

// The hunter's gear and rounds; they live for one run only.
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

extern GearFlags gear;
extern int16_t rifleChoice;    // 1 the 25-odd-6, 2 the .44 magnum
extern int16_t huntChance;     // 50 to 90
extern int16_t heardHotSpots;  // the guide has spoken this run
extern int16_t huntKind;       // 1 deer, 2 bear
extern int16_t deerKind;       // 1 doe, 2 buck

// The state a new run starts with.
void ResetGameState();

// The map, the binoculars, a lesson and the guide each add 10 while it is below 90.
void RaiseHuntChance();
