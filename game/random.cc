#include "game/random.h"

#include <deque>
#include <random>
#include <stdexcept>
#include <string>

namespace {

std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}

std::deque<int>& Script() {
  static std::deque<int> script;
  return script;
}

}  // namespace

void SeedRandom(uint32_t seed) { Generator().seed(seed); }

int RandomInt(int lo, int hi) {
  if (!Script().empty()) {
    int draw = Script().front();
    Script().pop_front();
    if (draw < lo || draw > hi) {
      throw std::logic_error("scripted draw " + std::to_string(draw) + " outside " +
                             std::to_string(lo) + ".." + std::to_string(hi));
    }
    return draw;
  }
  return std::uniform_int_distribution<int>(lo, hi)(Generator());
}

void ScriptRandom(std::vector<int> draws) { Script().assign(draws.begin(), draws.end()); }

size_t ScriptedDrawsLeft() { return Script().size(); }
