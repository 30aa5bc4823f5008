#pragma once

#include <cstdint>
#include <string>

#include "lord/player_dat.h"

// A PLAYER.DAT record's bytes for the tests: the little-endian number of `width` bytes at
// `offset` (signed for 2 and 4), and a whole record decoded and encoded, each step expected
// to succeed.
int64_t LittleEndian(const std::string& bytes, int offset, int width);
PlayerRecord Decode(const std::string& record);
std::string Encode(const PlayerRecord& p);
