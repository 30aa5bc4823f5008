#pragma once

#include <cstdint>

// Every change of a counted field goes through these: a 16-bit field stops at -32768 and
// 32767, a 32-bit one at its own limits, so nothing wrapped round reaches PLAYER.DAT.
void AddClamped(int16_t& field, int64_t amount);
void AddClamped(int32_t& field, int64_t amount);

// Whether adding would pass the 32-bit limits (the bank refuses such a move).
bool WouldOverflow(int32_t field, int64_t amount);
