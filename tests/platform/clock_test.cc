// ctest label: quick
// The clock's two rules of the time of day: the milliseconds since midnight (start-up's
// waits and the game's seed) and the wait to the clock's next minute (the key wait).
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "tests/support/param_names.h"

namespace {

struct TimeCase {
  const char* name;
  LocalTime time;
  int64_t ofDay;
  int toNextMinute;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class ClockRulesTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ClockRulesTest, MillisecondsOfTheDayAndToTheNextMinute) {
  EXPECT_EQ(MillisecondOfDay(GetParam().time), GetParam().ofDay);
  EXPECT_EQ(MillisecondsToNextMinute(GetParam().time), GetParam().toNextMinute);
}

INSTANTIATE_TEST_SUITE_P(
    Times, ClockRulesTest,
    ::testing::Values(TimeCase{"midnight", {2026, 12, 22, 0, 0, 0, 0}, 0, 60000},
                      TimeCase{"noon and a bit", {2026, 12, 22, 12, 1, 2, 3}, 43262003, 57997},
                      TimeCase{"last of the day", {2026, 12, 22, 23, 59, 59, 999}, 86399999, 1}),
    ByName());

}  // namespace
