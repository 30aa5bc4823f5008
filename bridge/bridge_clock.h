#pragma once

#include <chrono>

// The bridge's one clock, for its timers, back-off and log pacing: the monotonic one.
using BridgeClock = std::chrono::steady_clock;
