#pragma once

#include <cstdint>
#include <deque>
#include <random>

// The game's one random generator, and draws fixed for it in advance: those are taken
// first, in order, and each must lie in the range asked for.
struct RandomSource {
  std::mt19937 generator;
  std::deque<int> fixed;
};

void SeedRandom(uint32_t seed);
// A uniform integer from lo to hi, both included; every draw a fresh one.
int RandomInt(int lo, int hi);
