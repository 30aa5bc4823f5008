#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

#include "bridge/bridge_clock.h"

// The one queue of the loop's wake-up times, by key. A key holds its earliest time only: an
// arming later than the one in place leaves that one, which then comes due early, and its
// owner, looking at its own time again, arms anew. So a time that keeps moving later (a
// keep-alive pushed on by every byte sent) costs nothing until it comes.
class TimerQueue {
 public:
  void Arm(uint64_t key, BridgeClock::time_point when);  // max(): nothing to arm
  void Disarm(uint64_t key);
  // The earliest time armed; max() when none is.
  BridgeClock::time_point Next();
  // The keys due by `now`, each once, disarmed.
  std::vector<uint64_t> Due(BridgeClock::time_point now);

 private:
  struct Entry {
    BridgeClock::time_point when;
    uint64_t key;
    bool operator>(const Entry& other) const { return when > other.when; }
  };
  void DropStale();

  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap_;
  std::unordered_map<uint64_t, BridgeClock::time_point> armed_;
};
