#include "game/game_state.h"

GearFlags gear;
int16_t rifleChoice = 0;
int16_t huntChance = 50;
int16_t heardHotSpots = 0;
int16_t huntKind = 0;
int16_t deerKind = 0;

void ResetGameState() {
  gear = GearFlags{};
  rifleChoice = 0;
  huntChance = 50;
  heardHotSpots = 0;
  huntKind = 0;
  deerKind = 0;
}

void RaiseHuntChance() {
  if (huntChance < 90) huntChance += 10;
}
