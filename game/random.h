#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The game's one random generator. Every draw is a fresh uniform integer.
void SeedRandom(uint32_t seed);
// A uniform integer from lo to hi, both included.
int RandomInt(int lo, int hi);

// For tests: the next draws come from this list, in order, before the generator is used
// again. Each scripted draw must lie in the range asked for.
void ScriptRandom(std::vector<int> draws);
size_t ScriptedDrawsLeft();
