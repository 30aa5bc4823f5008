#pragma once

#include <cstddef>
#include <vector>

// The next draws of the run's random generator come from this list, in order, before the
// generator is used again. Each scripted draw must lie in the range asked for.
void ScriptRandom(std::vector<int> draws);
size_t ScriptedDrawsLeft();
