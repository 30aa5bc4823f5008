#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The machine as the fuzzers see it: no sysop, no caller's line, a clock that stands still
// unless slept, the real file system. Every input starts on a fresh session.
void StartFuzzSession();

std::string Bytes(const uint8_t* data, size_t size);

// Runs body; an end of the program (FatalExit, DoorShutdown) is an ordinary outcome.
void RunToEnd(void (*body)());
