#pragma once

#include <functional>

// Asks done() every 20 milliseconds until it holds: true then, false when limitSeconds
// pass first. For waiting on other programs, never for timing them.
bool PollUntil(const std::function<bool()>& done, int limitSeconds);
