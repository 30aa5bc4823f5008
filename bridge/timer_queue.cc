/*
 * Keeps a heap ordered by time beside a map of the time in force for each key; a heap entry counts
 * only while the map holds that same time for its key.
 */
#include "bridge/timer_queue.h"

void TimerQueue::Arm(uint64_t key, BridgeClock::time_point when) {
  if (when == BridgeClock::time_point::max()) return;
  auto [at, added] = armed_.try_emplace(key, when);
  if (!added) {
    if (at->second <= when) return;
    at->second = when;
  }
  heap_.push({when, key});
}

void TimerQueue::Disarm(uint64_t key) { armed_.erase(key); }

// Entries whose key was disarmed or armed sooner since are left in the heap until they top it.
void TimerQueue::DropStale() {
  while (!heap_.empty()) {
    auto at = armed_.find(heap_.top().key);
    if (at != armed_.end() && at->second == heap_.top().when) return;
    heap_.pop();
  }
}

BridgeClock::time_point TimerQueue::Next() {
  DropStale();
  return heap_.empty() ? BridgeClock::time_point::max() : heap_.top().when;
}

std::vector<uint64_t> TimerQueue::Due(BridgeClock::time_point now) {
  std::vector<uint64_t> due;
  for (DropStale(); !heap_.empty() && heap_.top().when <= now; DropStale()) {
    due.push_back(heap_.top().key);
    // Must precede the pop, as the key is read from the top; a key armed at 50, then 20, comes due
    // at 20 and its entry for 50 turns stale.
    armed_.erase(heap_.top().key);
    heap_.pop();
  }
  return due;
}
