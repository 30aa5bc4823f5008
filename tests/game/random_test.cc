// ctest label: quick

#include "game/random.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <vector>

#include "kit/state/door_run.h"
#include "tests/support/scripted_random.h"

namespace {

// Each test draws in a run of its own.
class RandomTest : public ::testing::Test {
 protected:
  // Must be declared before scope_, which is built from it: members are constructed in this order
  // and destroyed in reverse.
  DoorRun run_;
  RunScope scope_{run_};
};

// With 2000 draws over five values, missing one by chance is practically impossible, so the set
// comparison shows that both ends are included.
TEST_F(RandomTest, DrawsCoverTheWholeRangeAndNothingElse) {
  SeedRandom(12345);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int draw = RandomInt(0, 4);
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, 4);
    seen.insert(draw);
  }
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(RandomTest, TheSameSeedGivesTheSameDraws) {
  SeedRandom(43200000);
  std::vector<int> first;
  for (int i = 0; i < 20; ++i) first.push_back(RandomInt(1, 1000));
  SeedRandom(43200000);
  std::vector<int> second;
  for (int i = 0; i < 20; ++i) second.push_back(RandomInt(1, 1000));
  EXPECT_EQ(first, second);
  // A seed just one higher must already lead to a different sequence.
  SeedRandom(43200001);
  std::vector<int> other;
  for (int i = 0; i < 20; ++i) other.push_back(RandomInt(1, 1000));
  EXPECT_NE(first, other);
}

// Each scripted value has to lie within the range of the call that takes it; the ranges differ
// here on purpose.
TEST_F(RandomTest, ScriptedDrawsComeFirstAndInOrder) {
  ScriptRandom({3, 1, 2});
  EXPECT_EQ(ScriptedDrawsLeft(), 3u);
  EXPECT_EQ(RandomInt(1, 3), 3);
  EXPECT_EQ(RandomInt(1, 5), 1);
  EXPECT_EQ(RandomInt(0, 89), 2);
  EXPECT_EQ(ScriptedDrawsLeft(), 0u);
  int draw = RandomInt(1, 2);  // the generator again
  EXPECT_TRUE(draw == 1 || draw == 2);
}

// A script that does not match the code's draws fails loudly instead of handing out 6 for a range
// of 1 to 5.
TEST_F(RandomTest, AScriptedDrawOutsideTheRangeIsRefused) {
  ScriptRandom({6});
  EXPECT_THROW(RandomInt(1, 5), std::logic_error);
}

}  // namespace
