/*
 * Draws numbers from the game's shared RandomSource, using up the queued fixed draws before it
 * turns to the generator.
 */
#include "game/random.h"

#include <stdexcept>
#include <string>

#include "game/game_state.h"

void SeedRandom(uint32_t seed) { game().random.generator.seed(seed); }

int RandomInt(int lo, int hi) {
  RandomSource& random = game().random;
  if (!random.fixed.empty()) {
    int draw = random.fixed.front();
    random.fixed.pop_front();
    // The draw has already left the queue, so a refused one is not met again; a 6 where 1..5 is
    // asked for throws.
    if (draw < lo || draw > hi) {
      throw std::logic_error("scripted draw " + std::to_string(draw) + " outside " +
                             std::to_string(lo) + ".." + std::to_string(hi));
    }
    return draw;
  }
  return std::uniform_int_distribution<int>(lo, hi)(random.generator);
}
