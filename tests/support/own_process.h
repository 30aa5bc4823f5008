#pragma once

#include <functional>

// Runs body in a process of its own (a fork of the test program) and waits for it, for a
// test of what the process keeps beyond one run, such as a hang-up signal once noted. The
// child's failures are reported as usual, and the test fails with them. A child still running
// after limitSeconds (0: no limit) is killed, and the test fails, instead of hanging.
void InOwnProcess(const std::function<void()>& body, int limitSeconds = 0);
