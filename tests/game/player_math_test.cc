// ctest label: quick

#include "game/player_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/param_names.h"

namespace {

// Checks the saturating addition and the overflow test that work on 16-bit and 32-bit fields with
// a 64-bit amount. Each case gives a start value, an amount and the expected result; AddClamped
// changes the field in place, so the tests copy the start into a local first. WouldOverflow
// answers for the 32-bit range without changing anything, and its cases sit right at the two
// limits.
struct WordCase {
  int16_t start;
  int64_t amount;
  int16_t result;
};

void PrintTo(const WordCase& c, std::ostream* os) {
  PrintFields(os, "start", c.start, "amount", c.amount, "result", c.result);
}

class AddClamped16Test : public ::testing::TestWithParam<WordCase> {};

TEST_P(AddClamped16Test, StopsAtThe16BitLimits) {
  int16_t field = GetParam().start;
  AddClamped(field, GetParam().amount);
  EXPECT_EQ(field, GetParam().result);
}

// 32700 + 100 would be 32800 and stops at 32767. The amount 1 << 40 has only zeros in its low 32
// bits, so cutting it down before adding would leave the field at 0. With a start of 5, the
// largest 64-bit amount would overflow even a 64-bit sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddClamped16Test,
    ::testing::Values(WordCase{10, 25, 35}, WordCase{10, -50, -40}, WordCase{32700, 100, 32767},
                      WordCase{32767, 1, 32767}, WordCase{-32700, -100, -32768},
                      WordCase{-32768, -1, -32768}, WordCase{0, 1LL << 40, 32767},
                      WordCase{0, -(1LL << 40), -32768},
                      WordCase{5, std::numeric_limits<int64_t>::max(), 32767},
                      WordCase{5, std::numeric_limits<int64_t>::min(), -32768}),
    NamedBy([](const WordCase& c) {
      // Test names take only letters, digits and underscores, so a negative number cannot go in
      // with its minus sign.
      return NumberName(c.start) + "_Plus_" + NumberName(c.amount);
    }));

struct LongCase {
  int32_t start;
  int64_t amount;
  int32_t result;
};

void PrintTo(const LongCase& c, std::ostream* os) {
  PrintFields(os, "start", c.start, "amount", c.amount, "result", c.result);
}

class AddClamped32Test : public ::testing::TestWithParam<LongCase> {};

TEST_P(AddClamped32Test, StopsAtThe32BitLimits) {
  int32_t field = GetParam().start;
  AddClamped(field, GetParam().amount);
  EXPECT_EQ(field, GetParam().result);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The third case passes the top by 150 and the fifth falls 115 below the bottom; both must end
// exactly on the limit.
INSTANTIATE_TEST_SUITE_P(Cases, AddClamped32Test,
                         ::testing::Values(LongCase{1234, 250, 1484}, LongCase{25, -25, 0},
                                           LongCase{kMax - 100, 250, kMax}, LongCase{kMax, 1, kMax},
                                           LongCase{kMin + 10, -125, kMin},
                                           LongCase{kMin, -1, kMin},
                                           LongCase{0, std::numeric_limits<int64_t>::max(), kMax},
                                           LongCase{0, std::numeric_limits<int64_t>::min(), kMin}),
                         NamedBy([](const LongCase& c) {
                           return NumberName(c.start) + "_Plus_" + NumberName(c.amount);
                         }));

TEST(WouldOverflowTest, TellsWhenASumLeavesThe32BitRange) {
  // A sum that lands on the limit still fits: kMax - 50 + 50 is kMax itself, and one more leaves
  // the range. The lower limit is tried the same way with -5 and -6.
  EXPECT_FALSE(WouldOverflow(kMax - 50, 50));
  EXPECT_TRUE(WouldOverflow(kMax - 50, 51));
  EXPECT_FALSE(WouldOverflow(kMin + 5, -5));
  EXPECT_TRUE(WouldOverflow(kMin + 5, -6));
  EXPECT_TRUE(WouldOverflow(0, std::numeric_limits<int64_t>::max()));
  EXPECT_TRUE(WouldOverflow(0, std::numeric_limits<int64_t>::min()));
  EXPECT_FALSE(WouldOverflow(-1000, 2000));
}

}  // namespace
