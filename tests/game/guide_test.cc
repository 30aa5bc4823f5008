// ctest label: quick

#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"
#include "tests/support/scripted_random.h"

namespace {

// Plays visits to the guide of the hunting game with scripted keys and checks what he says and
// what he gives. He has four groups of three tips and shows one from each group, picked by a draw
// from 1 to 3; a first visit also changes huntChance, heardHotSpots and the experience. The tests
// script the draws, so the expected tip is known beforehand, except the last one, which sets the
// clock and works out the seed. Steps are queued by Keys, Key and Check and run in Play().
const std::vector<std::vector<std::string>> kTips = {
    {"The deer are roaming the valley.",
     "The deer hunting is good along the pine tree and hardwood transition.",
     "The mountains seem a good retreat for the deer right now."},
    {"The bears are hidin' in the swamp.", "The bears must be hungry, check the berries out.",
     "The bears are hangin' out in the hardwoods."},
    {"The popple whips seem to be producing good partridge and woodcock lately.",
     "Been seeing lotsa birds in the pines.",
     "The hardwood and pine transition zone seems to be good feed for the birds."},
    {"The ponds are producing a lotta ducks the last few days.",
     "The ducks are travelling the rivers for food.",
     "Must be good cover in the marsh for the ducks."},
};
// Indexed by group like kTips and kColours, so the three must keep the same order.
const int kRows[] = {9, 11, 13, 15};
const int kColours[] = {10, 2, 10, 2};

class GuideTipsTest : public GameSession, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(GuideTipsTest, ShowsTheDrawnTipOfEachGroup) {
  const std::vector<int>& draws = GetParam();
  // A draw left over fails the test at its end, so this also shows that the guide takes all four.
  ScriptRandom(draws);
  Keys("GT");
  // The check runs later, inside Play(), so what it captures by reference must live until the end
  // of the test body.
  Check([this, &draws] {
    EXPECT_TRUE(LinesAt(5, 1,
                        {"Even before you can ask what's good, Orvald says:",
                         "'I know you'll need help, here's a list of hot spots.'"},
                        5));
    for (int group = 0; group < 4; ++group) {
      // Draws count from 1 and the table from 0: a draw of 3 in group 0 expects kTips[0][2], the
      // mountains.
      EXPECT_TRUE(TextAt(kRows[group], 1, kTips[group][draws[group] - 1], kColours[group]));
    }
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(hunt().huntChance, 60);
    EXPECT_EQ(hunt().heardHotSpots, 1);
    // The player comes in with 1234, so the tips are worth 100.
    EXPECT_EQ(run().player.experience, 1334);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Draws, GuideTipsTest,
                         ::testing::Values(std::vector<int>{1, 1, 1, 1},
                                           std::vector<int>{2, 2, 2, 2},
                                           std::vector<int>{3, 3, 3, 3},
                                           std::vector<int>{1, 2, 3, 1},
                                           std::vector<int>{3, 1, 2, 3}),
                         NamedBy([](const std::vector<int>& draws) {
                           std::string name = "Draws";
                           for (int draw : draws) name += "_" + std::to_string(draw);
                           return name;
                         }));

using GuideTest = GameSession;

// The second visit must give nothing again: the chance and the experience stay where the first one
// left them, and row 9, where the first tip would stand, is empty.
TEST_F(GuideTest, TheSecondVisitOnlyReminds) {
  ScriptRandom({1, 1, 1, 1});
  // The space ends the first visit's screen, so that the T below is read by the Hunting Menu.
  Keys("GT ");
  Key("T");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "I've already said the good spots for today.", 12));
    EXPECT_TRUE(RowBlank(9));
    EXPECT_EQ(hunt().huntChance, 60);
    EXPECT_EQ(run().player.experience, 1334);
  });
  Key(" ");
  QuitFromHuntingMenu();
  Play();
  // Read after Play(), when the door has ended, to see that the gain reached the saved record.
  EXPECT_EQ(SavedPlayer().experience, 1334);
}

struct ChanceCase {
  int16_t before;
  int16_t after;
};

void PrintTo(const ChanceCase& c, std::ostream* os) {
  PrintFields(os, "before", c.before, "after", c.after);
}

class GuideChanceTest : public GameSession, public ::testing::WithParamInterface<ChanceCase> {};

// From 80 the chance goes up by 10 to 90, and at 90 it stays there, but the experience is given in
// both cases.
TEST_P(GuideChanceTest, RaisesTheChanceOnlyBelow90) {
  ScriptRandom({2, 3, 1, 2});
  Start([] { hunt().huntChance = GetParam().before; });
  Keys("GT");
  Check([this] {
    EXPECT_TRUE(TextAt(9, 1, kTips[0][1], 10));
    EXPECT_EQ(hunt().huntChance, GetParam().after);
    EXPECT_EQ(run().player.experience, 1334);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Chances, GuideChanceTest,
                         ::testing::Values(ChanceCase{80, 90}, ChanceCase{90, 90}),
                         NamedBy([](const ChanceCase& c) {
                           return "From" + std::to_string(c.before);
                         }));

}  // namespace

namespace {

// No draws are scripted here, since the real generator has to run. At 09:30:15.250 the seed is ((9
// * 60 + 30) * 60 + 15) * 1000 + 250 = 34215250.
TEST_F(GuideTest, TheGeneratorIsSeededWithTheTimeOfDayInMilliseconds) {
  clock.Set(2026, 12, 22, 9, 30, 15, 250);
  // Filled by the first step and read by the later check, so both capture it by reference.
  uint32_t seed = 0;
  Start([this, &seed] {  // the clock stands still from the seeding to this first wait
    LocalTime now = clock.Now();
    seed = static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 +
                                 now.millisecond);
  });
  Keys("GT");
  Check([this, &seed] {
    SeedRandom(seed);  // the same draws again, after the guide has made his
    for (int group = 0; group < 4; ++group) {
      // One draw per group, in the guide's own order; a draw more or less, or another order, would
      // shift the tips that follow.
      EXPECT_TRUE(TextAt(kRows[group], 1, kTips[group][RandomInt(1, 3) - 1], kColours[group]));
    }
  });
  Play();
}

}  // namespace
