/*
 * Polls a condition against a steady-clock deadline; done() is asked first, so a limit of 0 still
 * asks once.
 */
#include "tests/support/poll_until.h"

#include <chrono>
#include <thread>

bool PollUntil(const std::function<bool()>& done, int limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
