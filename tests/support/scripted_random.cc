/*
 * Replaces the generator's list of fixed draws, dropping leftovers, and counts those remaining.
 */
#include "tests/support/scripted_random.h"

#include "game/game_state.h"

void ScriptRandom(std::vector<int> draws) {
  game().random.fixed.assign(draws.begin(), draws.end());
}

size_t ScriptedDrawsLeft() { return game().random.fixed.size(); }
