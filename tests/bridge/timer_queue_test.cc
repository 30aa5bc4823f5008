// ctest label: quick

#include "bridge/timer_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using Clock = BridgeClock;

Clock::time_point At(int ms) { return Clock::time_point(std::chrono::milliseconds(ms)); }

TEST(TimerQueueTest, GivesEachKeyOnceWhenDueInTheOrderOfTheirTimes) {
  TimerQueue timers;
  timers.Arm(1, At(300));
  timers.Arm(2, At(100));
  timers.Arm(3, At(200));
  timers.Arm(4, Clock::time_point::max());
  EXPECT_EQ(timers.Next(), At(100));
  EXPECT_EQ(timers.Due(At(99)), std::vector<uint64_t>{});
  EXPECT_EQ(timers.Due(At(250)), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(timers.Due(At(250)), std::vector<uint64_t>{});
  EXPECT_EQ(timers.Next(), At(300));
  EXPECT_EQ(timers.Due(At(1000)), std::vector<uint64_t>{1});
  EXPECT_EQ(timers.Next(), Clock::time_point::max());
}

// A time that moves later keeps the earlier one: it comes due early and is armed anew by
// its owner. One that moves sooner takes the place of the later one.
TEST(TimerQueueTest, KeepsTheEarliestTimeOfAKey) {
  TimerQueue timers;
  timers.Arm(7, At(100));
  timers.Arm(7, At(500));
  EXPECT_EQ(timers.Next(), At(100));
  timers.Arm(7, At(50));
  EXPECT_EQ(timers.Due(At(60)), std::vector<uint64_t>{7});
  EXPECT_EQ(timers.Due(At(1000)), std::vector<uint64_t>{}) << "a key came due twice";
}

TEST(TimerQueueTest, ADisarmedKeyComesDueNoMoreUntilArmedAgain) {
  TimerQueue timers;
  timers.Arm(5, At(100));
  timers.Arm(6, At(200));
  timers.Disarm(5);
  EXPECT_EQ(timers.Next(), At(200));
  timers.Arm(5, At(300));
  EXPECT_EQ(timers.Due(At(1000)), (std::vector<uint64_t>{6, 5}));
}

}  // namespace
