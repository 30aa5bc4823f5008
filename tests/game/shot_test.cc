// ctest label: quick

#include <climits>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"
#include "tests/support/scripted_random.h"

namespace {

// Plays hunts with scripted random draws and checks the texts, rewards, ammunition and death that
// follow. The two helpers here give a hunter the needed gear inside Start, and a test then changes
// the one thing it is about. A hunt takes a shot roll, a hit roll and a weather roll in that
// order, and a deer hunt takes one more draw before them. The script must follow this order,
// because a value outside the asked range throws. A weather roll of 1 kills a hunter without a
// survival kit, and 2 lets the hunt go on.
void ReadyForDeer() {
  hunt().gear.hasLicense = 1;
  hunt().gear.hasSticker = 1;
  hunt().gear.hasRifle = 1;
  hunt().gear.hasKnife = 1;
  hunt().rifleChoice = 1;
  hunt().gear.rounds25Odd6 = 50;
}

// Gives no knife, since a grouse hit carries no penalty for lacking one.
void ReadyForGrouse() {
  hunt().gear.hasLicense = 1;
  hunt().gear.hasSticker = 1;
  hunt().gear.hasShotgun = 1;
  hunt().gear.shells16Gauge = 25;
}

// The shot roll picks a band of 25, and the hit roll must not exceed the band's number. A shot
// roll of 30 lies in band 2, so hit rolls 1 and 2 hit and 3 misses.
struct BandCase {
  int shotRoll;
  int hitRoll;
  bool hit;
};

void PrintTo(const BandCase& c, std::ostream* os) {
  PrintFields(os, "shotRoll", c.shotRoll, "hitRoll", c.hitRoll, "hit", c.hit);
}

class BandTest : public GameSession, public ::testing::WithParamInterface<BandCase> {};

TEST_P(BandTest, HitsWithinTheBandsRangeAndMissesAboveIt) {
  const BandCase& c = GetParam();
  ScriptRandom({1, c.shotRoll, c.hitRoll, 2});
  Start([] {
    ReadyForDeer();
    // The shot roll is drawn from 0 to huntChance - 1, so the cases up to 89 need a chance of 90.
    hunt().huntChance = 90;
  });
  Keys("GDY");
  Check([this, &c] {
    EXPECT_TRUE(TextAt(12, 1, c.hit ? "You got the deer!" : "You missed the deer.", 10));
    // Row 14 is where the missing knife would be mentioned; this hunter has one.
    EXPECT_TRUE(RowBlank(14));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.experience, 1234 + (c.hit ? 250 : 0));
    EXPECT_EQ(run().player.strength, 10 + (c.hit ? 100 : 0));
    EXPECT_EQ(run().player.defense, 5 + (c.hit ? 100 : 0));
    // A round is used whether the shot hits or misses.
    EXPECT_EQ(hunt().gear.rounds25Odd6, 49);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

// Both ends of each band are tried with the highest hit roll that hits and the next one, which
// misses. The last band ends at 89, not 99.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, BandTest,
    ::testing::Values(BandCase{0, 1, true}, BandCase{0, 2, false}, BandCase{24, 1, true},
                      BandCase{24, 2, false}, BandCase{25, 2, true}, BandCase{25, 3, false},
                      BandCase{49, 2, true}, BandCase{49, 3, false}, BandCase{50, 3, true},
                      BandCase{50, 4, false}, BandCase{74, 3, true}, BandCase{74, 4, false},
                      BandCase{75, 4, true}, BandCase{75, 5, false}, BandCase{89, 4, true},
                      BandCase{89, 5, false}),
    NamedBy([](const BandCase& c) {
      return "Shot" + std::to_string(c.shotRoll) + "_Hit" + std::to_string(c.hitRoll);
    }));

struct GrouseMissCase {
  int shotRoll;
  std::string text;
};

void PrintTo(const GrouseMissCase& c, std::ostream* os) {
  PrintFields(os, "shotRoll", c.shotRoll, "text", c.text);
}

class GrouseMissTest : public GameSession, public ::testing::WithParamInterface<GrouseMissCase> {};

TEST_P(GrouseMissTest, NamesTheBirdByBand) {
  // A hit roll of 5 misses in all four bands, so the text depends on the shot roll alone.
  ScriptRandom({GetParam().shotRoll, 5, 2});
  Start([] {
    ReadyForGrouse();
    hunt().huntChance = 90;
  });
  Keys("GGY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, GetParam().text, 10));
    EXPECT_EQ(hunt().gear.shells16Gauge, 24);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Bands, GrouseMissTest,
                         ::testing::Values(GrouseMissCase{10, "You missed the bird."},
                                           GrouseMissCase{30, "You missed the partridge."},
                                           GrouseMissCase{60, "You missed the bird."},
                                           GrouseMissCase{80, "You missed the bird."}),
                         NamedBy([](const GrouseMissCase& c) {
                           return "Shot" + std::to_string(c.shotRoll);
                         }));

using ShotTest = GameSession;

TEST_F(ShotTest, BearMissesAndHitsHaveTheirOwnTexts) {
  // Two hunts of three draws each: the first misses with a hit roll of 5, the second hits with 1.
  ScriptRandom({10, 5, 2, 10, 1, 2});
  Start(ReadyForDeer);
  Keys("GBY");
  Check([this] { EXPECT_TRUE(TextAt(12, 1, "You missed the bear.", 10)); });
  // The space answers the pause after the miss, and B then starts a second hunt from the hunting
  // menu.
  Keys(" BY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "You got the bear!", 10));
    EXPECT_EQ(hunt().gear.rounds25Odd6, 48);
  });
  Play();
}

TEST_F(ShotTest, AGrouseHitWithoutAKnifeGetsTheFullRewardAndOnePause) {
  ScriptRandom({0, 1, 2});
  Start(ReadyForGrouse);
  Keys("GGY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "You got the partridge!", 10));
    EXPECT_TRUE(RowBlank(14));
    EXPECT_EQ(run().player.experience, 1234 + 250);
    EXPECT_EQ(run().player.strength, 110);
    EXPECT_EQ(run().player.defense, 105);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

class KnifePenaltyTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

// The reward is paid in full first and half of it is taken back after a key: experience goes from
// 1234 to 1484 and then to 1359.
TEST_P(KnifePenaltyTest, AHitWithoutAKnifeCostsHalfTheRewardAfterItsOwnPause) {
  bool deer = GetParam() == "D";
  std::vector<int> draws = {0, 1, 2};
  // The deer hunt's extra first draw turns the script into 1, 0, 1, 2.
  if (deer) draws.insert(draws.begin(), 1);
  ScriptRandom(draws);
  Start([] {
    ReadyForDeer();
    hunt().gear.hasKnife = 0;
  });
  Keys("G" + GetParam() + "Y");
  Check([this, deer] {
    EXPECT_TRUE(TextAt(12, 1, deer ? "You got the deer!" : "You got the bear!", 10));
    EXPECT_TRUE(TextAt(
        14, 1, "Unfortunately, you don't have a knife, so that will take some points away.", 2));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.experience, 1234 + 250);  // the penalty comes after this pause
  });
  Key(" ");
  Check([this] {
    // There are two pauses in a row here, so one key is not enough to reach the menu.
    EXPECT_FALSE(TextAt(6, 25, "Hunting Menu", 10));  // the scene's own pause
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.experience, 1234 + 125);
    EXPECT_EQ(run().player.strength, 10 + 50);
    EXPECT_EQ(run().player.defense, 5 + 50);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.experience, 1234 + 125);
  EXPECT_EQ(saved.strength, 60);
  EXPECT_EQ(saved.defense, 55);
}

INSTANTIATE_TEST_SUITE_P(Hunts, KnifePenaltyTest, ::testing::Values("D", "B"), ByValue());

TEST_F(ShotTest, AMissWithoutAKnifeHasNoPenalty) {
  ScriptRandom({1, 0, 5, 2});
  Start([] {
    ReadyForDeer();
    hunt().gear.hasKnife = 0;
  });
  Keys("GDY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "You missed the deer.", 10));
    EXPECT_TRUE(RowBlank(14));
    EXPECT_EQ(run().player.experience, 1234);
  });
  Play();
}

// Having no rounds does not stop the hunt: the count simply goes on to -1 and -2. The eight draws
// serve two deer hunts.
TEST_F(ShotTest, TheMagnumUsesItsOwnRoundsAndGoesBelowZero) {
  ScriptRandom({1, 0, 5, 2, 1, 0, 5, 2});
  Start([] {
    ReadyForDeer();
    hunt().rifleChoice = 2;
    hunt().gear.rounds44Magnum = 0;
  });
  Keys("GDY");
  Check([] {
    EXPECT_EQ(hunt().gear.rounds44Magnum, -1);
    EXPECT_EQ(hunt().gear.rounds25Odd6, 50);
  });
  Keys(" DY");
  Check([] { EXPECT_EQ(hunt().gear.rounds44Magnum, -2); });
  Play();
}

TEST_F(ShotTest, ShellsGoBelowZeroToo) {
  ScriptRandom({0, 5, 2});
  Start([] {
    ReadyForGrouse();
    hunt().gear.shells16Gauge = 0;
  });
  Keys("GGY");
  Check([] { EXPECT_EQ(hunt().gear.shells16Gauge, -1); });
  Play();
}

// The same draws kill the hunter in the next test, so the kit alone makes the difference.
TEST_F(ShotTest, WithASurvivalKitBadWeatherNeverShows) {
  ScriptRandom({1, 0, 1, 1});
  Start([] {
    ReadyForDeer();
    hunt().gear.hasSurvivalKit = 1;
  });
  Keys("GDY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "You got the deer!", 10));
    EXPECT_FALSE(ScreenHas("Bad weather"));
    EXPECT_EQ(run().player.deathCode, 0);
  });
  Play();
}

TEST_F(ShotTest, BadWeatherWithoutAKitKillsTheHunterAndWritesDeathCode5) {
  ScriptRandom({1, 0, 1, 1});  // the shot would have hit
  Start(ReadyForDeer);
  Keys("GDY");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 20, "Bad weather has struck.", 12));
    EXPECT_TRUE(TextAt(13, 20, "Because you have no survival kit, you're dead.", 12));
    EXPECT_TRUE(TextAt(15, 20, "Thanks for playin'!", 15));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    // The weather text starts at column 20 and a hit or miss text at column 1, so the first 19
    // columns reveal whether one was written.
    EXPECT_EQ(Row(12).substr(0, 19), std::string(19, ' '));  // no hit or miss text
    EXPECT_EQ(run().player.deathCode, 5);
    EXPECT_EQ(run().player.experience, 1234);
    // Death comes before the shot has any effect: no round is used and no reward is paid.
    EXPECT_EQ(hunt().gear.rounds25Odd6, 50);
  });
  Key(" ");
  Play();  // nothing more is scripted: the farewell ends the door
  EXPECT_GE(clock.slept, 3000);
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.deathCode, 5);
  EXPECT_EQ(saved.experience, 1234);
  EXPECT_EQ(saved.gold, 1500);
}

// Strength and defense stop at 32767, the largest 16-bit value: 32700 + 100 would otherwise be
// 32800. Experience stops at the 32-bit limit in the same way.
TEST_F(ShotTest, RewardsStopAtTheFieldLimits) {
  ScriptRandom({1, 0, 1, 2});
  Start([] {
    ReadyForDeer();
    run().player.strength = 32700;
    run().player.defense = 32767;
    run().player.experience = INT32_MAX - 100;
  });
  Keys("GDY");
  Check([] {
    EXPECT_EQ(run().player.strength, 32767);
    EXPECT_EQ(run().player.defense, 32767);
    EXPECT_EQ(run().player.experience, INT32_MAX);
  });
  Key(" ");
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.strength, 32767);
  EXPECT_EQ(saved.defense, 32767);
  EXPECT_EQ(saved.experience, INT32_MAX);
}

// A field that the hit's reward stopped at its limit must not end below where it began
// once the knife penalty is taken: the kill leaves the net gain, up to the limit.
TEST_F(ShotTest, AKnifelessKillAtTheFieldLimitsNeverLowersAField) {
  ScriptRandom({1, 0, 1, 2});
  Start([] {
    ReadyForDeer();
    hunt().gear.hasKnife = 0;
    run().player.strength = 32767;
    // The net gain is 100 - 50 = 50, and 32740 + 50 passes the limit, so 32767 is expected. Taking
    // 50 from the already capped value would give 32717, less than at the start.
    run().player.defense = 32740;
    run().player.experience = INT32_MAX - 100;
  });
  Keys("GDY");
  Check([] { EXPECT_EQ(run().player.strength, 32767); });
  Key(" ");
  Check([] {
    EXPECT_EQ(run().player.strength, 32767);
    EXPECT_EQ(run().player.defense, 32767);
    EXPECT_EQ(run().player.experience, INT32_MAX);
  });
  Key(" ");
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.strength, 32767);
  EXPECT_EQ(saved.defense, 32767);
  EXPECT_EQ(saved.experience, INT32_MAX);
}

// One below -32768 does not fit in 16 bits, so the count has to stay there and not wrap round to a
// positive number.
TEST_F(ShotTest, RoundCountsStopAtTheirLowerLimit) {
  ScriptRandom({0, 5, 2});
  Start([] {
    ReadyForGrouse();
    hunt().gear.shells16Gauge = -32768;
  });
  Keys("GGY");
  Check([] { EXPECT_EQ(hunt().gear.shells16Gauge, -32768); });
  Play();
}

// At a chance of 50 the highest shot roll is 49, which lies in band 2, so a hit roll of 2 still
// hits.
TEST_F(ShotTest, AtTheStartingChanceTheTopRollIsBand2) {
  ScriptRandom({1, 49, 2, 2});
  Start(ReadyForDeer);
  Keys("GDY");
  Check([this] { EXPECT_TRUE(TextAt(12, 1, "You got the deer!", 10)); });
  Play();
}

TEST_F(ShotTest, TheShotIsDrawnBelowHuntChance) {
  // The draw is asked for over 0 to hunt().huntChance - 1, so at 50 a scripted 50 is out of range.
  ScriptRandom({1, 50});
  Start(ReadyForDeer);
  Keys("GD");
  Key("Y");
  EXPECT_THROW(RunDoor(), std::logic_error);
  // The exception cut the run short, so leftover draws and steps are cleared before the test ends.
  ScriptRandom({});
  wait.steps.clear();
}

}  // namespace
