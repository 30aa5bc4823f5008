#include "game/game_state.h"

#include <memory>

GameRun& game() {
  std::unique_ptr<RunPart>& part = run().above;
  if (part == nullptr) part = std::make_unique<GameRun>();
  // Only the game puts a part there.
  return static_cast<GameRun&>(*part);
}

void RaiseHuntChance() {
  if (hunt().huntChance < 90) hunt().huntChance += 10;
}
