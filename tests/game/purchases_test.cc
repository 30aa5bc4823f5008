// ctest label: quick

#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"

namespace {

// Plays purchases at the supplies shop through scripted keys and checks the screen, gold and gear
// that result. A test sets the run's state in Start and lines up keys and checks, which Play then
// runs in that order, so a check sees the state left by the keys before it. The table-driven tests
// take prices, rewards and texts from a case, while the single tests cover limits, leave keys and
// bank visits. Unless Start changes it, the player begins with 1500 gold, 1234 experience, 10
// strength and a hunt chance of 50.
struct OneOffCase {
  std::string key;
  // A pointer to the member this item sets, so one test body can read the flag of whichever item
  // it runs for as hunt().gear.*c.flag.
  int16_t GearFlags::*flag;
  int32_t price;
  // The gain, not the total: the license's 250 is checked as 1234 + 250 = 1484.
  int32_t experience;
  int16_t chanceAfter;  // from 50
  // The numbers between bars switch the colour. The price is written out again inside this text,
  // so a changed price has to be changed in both places.
  std::string offer;
  std::vector<std::string> confirmation;
  std::string alreadyHave;
};

// GoogleTest prints a failing case through this overload. It is found by argument-dependent
// lookup, so it must stay in the namespace of OneOffCase. The member pointer is left out; the key
// already tells the cases apart.
void PrintTo(const OneOffCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "price", c.price, "experience", c.experience, "chanceAfter",
              c.chanceAfter, "offer", c.offer, "confirmation", c.confirmation, "alreadyHave",
              c.alreadyHave);
}

// The map and the binoculars lift the chance from 50 to 60, while the other four items leave it at
// 50.
const OneOffCase kOneOffs[] = {
    {"L",
     &GearFlags::hasLicense,
     25,
     250,
     50,
     "|2|Do you want to purchase a license?|10|  Y/N  |2|(|15|25|2| gold)",
     {"You've purchased an all around license (good for everything)",
      "You are now able to hunt what you please, and your", "Experience has raised."},
     "You already have a license!"},
    {"C",
     &GearFlags::hasSticker,
     25,
     250,
     50,
     "|2|Do you want to purchase a conservation sticker?|10|  Y/N|2| (|15|25 |2|gold)",
     {"Now that you have your conservation sticker, you",
      "will be able to hunt (if you have a license).", "Your Experience has raised."},
     "You already have a conservation sticker!"},
    {"M",
     &GearFlags::hasMap,
     10,
     50,
     60,
     "|2|Do you want to purchase a map?|10|  Y/N|2| (|15|10|2| gold)",
     {"You're Experience has risen since the purchase of your map.",
      "You're also more likely to be successful on the hunt."},
     "You already have a map!"},
    {"U",
     &GearFlags::hasSurvivalKit,
     100,
     100,
     50,
     "|2|Do you want to purchase a survival kit?|10|  Y/N  |2|(|15|100 |2|gold)",
     {"Your chances of survival in case of bad weather have increased.",
      "Your Experience has also risen."},
     "You already have a survival kit!"},
    {"K",
     &GearFlags::hasKnife,
     50,
     75,
     50,
     "|2|Do you want to purchase a knife?|10|  Y/N |2|(|15|50|2| gold)",
     {"With the purchase of the knife, you will be able to cut your game faster.",
      "Your Experience has also increased."},
     "You already have a knife!"},
    {"B",
     &GearFlags::hasBinoculars,
     100,
     100,
     60,
     "|2|Do you want to purchase a pair of binoculars?|10|  Y/N  |2|(|15|100|2| gold)",
     {"With the purchase of the binoculars, your chances of success are",
      "greater.  Plus your Experience has increased."},
     "You already have binoculars!"},
};

class OneOffTest : public GameSession, public ::testing::WithParamInterface<OneOffCase> {};

// Gold equal to the price must be enough, which pins the comparison at its boundary: 25 gold buys
// the 25 gold license and leaves 0.
TEST_P(OneOffTest, ExactPriceBuysAndConfirmsOnTheSameScreen) {
  const OneOffCase& c = GetParam();
  Start([&c] { run().player.gold = c.price; });
  Keys("GH" + c.key);
  Check([this, &c] { EXPECT_TRUE(PipedAt(5, 1, c.offer)); });
  Key("y");
  Check([this, &c] {
    // The offer is still in row 5 because nothing cleared the screen between the question and the
    // confirmation. A purchase that goes through the bank does clear it.
    EXPECT_TRUE(PipedAt(5, 1, c.offer));
    EXPECT_TRUE(LinesAt(12, 1, c.confirmation, 2));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(hunt().gear.*c.flag, 1);
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.experience, 1234 + c.experience);
    EXPECT_EQ(hunt().huntChance, c.chanceAfter);
  });
  // The confirmation waits for a key, so this one is used up by the pause and does not reach the
  // menu.
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  // Leaves through both menus so that the door ends normally and the player record can be read
  // back after Play.
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 0);
  EXPECT_EQ(saved.experience, 1234 + c.experience);
}

// The first purchase uses a capital Y here and a small y in the test above, so both forms of the
// answer are covered.
TEST_P(OneOffTest, SecondVisitShowsOnlyTheAlreadyHaveText) {
  const OneOffCase& c = GetParam();
  Keys("GH" + c.key + "Y");
  Key(" ");
  Key(c.key);
  Check([this, &c] {
    EXPECT_TRUE(TextAt(5, 1, c.alreadyHave, 12));
    // Row 12 is where a confirmation would start; blank means that the second visit did not sell
    // the item again.
    EXPECT_TRUE(RowBlank(12));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    // The price is taken once over both visits: for the map, 1500 - 10 = 1490.
    EXPECT_EQ(run().player.gold, 1500 - c.price);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  Play();
}

// A refusal goes straight back to the menu. There is no pause to dismiss, so the check follows the
// n directly.
TEST_P(OneOffTest, NoReturnsToTheShopWithoutAWord) {
  const OneOffCase& c = GetParam();
  Keys("GH" + c.key + "n");
  Check([this, &c] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(hunt().gear.*c.flag, 0);
    EXPECT_EQ(run().player.gold, 1500);
  });
  Play();
}

TEST_P(OneOffTest, OtherKeysDrawTheOfferAgain) {
  const OneOffCase& c = GetParam();
  Keys("GH" + c.key);
  for (const char* key : {"x", "\r", "1"}) {
    // The offer is already on the screen before the key, so finding it afterwards proves nothing
    // by itself. The mark is gone only if the screen was really drawn again.
    Mark();
    Key(key);
    Check([this, &c] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(PipedAt(5, 1, c.offer));
    });
  }
  Key("N");
  Play();
}

// The other side of the price boundary: with 24 gold for a 25 gold item the bank is offered, and
// declining leaves both flag and gold as they were.
TEST_P(OneOffTest, OneGoldShortOffersTheBank) {
  const OneOffCase& c = GetParam();
  Start([&c] { run().player.gold = c.price - 1; });
  Keys("GH" + c.key + "Y");
  Check([this] { EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12)); });
  Key("N");
  Check([this, &c] {
    EXPECT_EQ(hunt().gear.*c.flag, 0);
    EXPECT_EQ(run().player.gold, c.price - 1);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Items, OneOffTest, ::testing::ValuesIn(kOneOffs),
                         NamedBy([](const OneOffCase& c) { return BytesName(c.key); }));

using OneOffEdgeTest = GameSession;

// At 90 the map's usual 10 points are not added, yet the purchase still counts: 1500 - 10 = 1490
// gold and 1234 + 50 = 1284 experience.
TEST_F(OneOffEdgeTest, TheMapAtChance90CostsAndTeachesButRaisesNothing) {
  Start([] { hunt().huntChance = 90; });
  Keys("GHMY");
  Check([] {
    EXPECT_EQ(run().player.gold, 1490);
    EXPECT_EQ(run().player.experience, 1284);
    EXPECT_EQ(hunt().huntChance, 90);
    EXPECT_EQ(hunt().gear.hasMap, 1);
  });
  Play();
}

// The two raises add up: 50 + 10 + 10 = 70. The space between the purchases answers the pause
// after the map.
TEST_F(OneOffEdgeTest, MapAndBinocularsTogetherRaiseTheChanceTwice) {
  Keys("GHMY");
  Key(" ");
  Keys("BY");
  Check([] { EXPECT_EQ(hunt().huntChance, 70); });
  Play();
}

struct RifleCase {
  std::string choice;
  // The value expected in hunt().rifleChoice after the purchase, the same number as the key
  // pressed.
  int16_t rifleChoice;
  int32_t price;
  // Just the first confirmation line differs between the rifles; the second is written in the
  // test.
  std::string first;
};

void PrintTo(const RifleCase& c, std::ostream* os) {
  PrintFields(os, "choice", c.choice, "rifleChoice", c.rifleChoice, "price", c.price, "first",
              c.first);
}

class RifleTest : public GameSession, public ::testing::WithParamInterface<RifleCase> {};

// Both prices are also spelled out in the screen texts below, so a new price has to be changed
// there and in the case values. Gold is set to the exact price, which must leave 0.
TEST_P(RifleTest, DrawsTheScreenAndBuysAtExactlyThePrice) {
  const RifleCase& c = GetParam();
  Start([&c] { run().player.gold = c.price; });
  Keys("GHR");
  Check([this] {
    EXPECT_TRUE(LinesAt(5, 1,
                        {"You consult the shop owner on what gun to buy...",
                         "'So ya wanna go a huntin' 'eh?  Well then, here are",
                         "some of the best rifles currently available:'"},
                        2));
    EXPECT_TRUE(PipedAt(9, 1, "|10|1.|2|  25-odd-6 equipped with scope - |15|500 |2|gold"));
    EXPECT_TRUE(PipedAt(10, 1, "|10|2.|2|  .44 magnum rifle - |15|400 |2|gold"));
    EXPECT_TRUE(PipedAt(12, 1, "|2|Choice|10|:  |2|(0 to exit)  "));
  });
  Key(c.choice);
  Check([this, &c] {
    EXPECT_TRUE(LinesAt(
        14, 1,
        {c.first, "Your experience and strength have increased! (besides being able to hunt)"}, 2));
    EXPECT_EQ(hunt().gear.hasRifle, 1);
    EXPECT_EQ(hunt().rifleChoice, c.rifleChoice);
    EXPECT_EQ(run().player.gold, 0);
    // Either rifle gives the same reward, 25 strength and 100 experience, whatever it cost.
    EXPECT_EQ(run().player.strength, 10 + 25);
    EXPECT_EQ(run().player.experience, 1234 + 100);
  });
  Key(" ");
  // Owning one rifle blocks a second visit altogether: the refusal appears in row 5 in place of
  // the choice screen.
  Key("R");
  Check([this] { EXPECT_TRUE(TextAt(5, 1, "You already have a rifle!", 12)); });
  Play();
}

INSTANTIATE_TEST_SUITE_P(
    Choices, RifleTest,
    ::testing::Values(RifleCase{"1", 1, 500,
                                "You've purchased an excellent weapon for long-range shooting!"},
                      RifleCase{"2", 2, 400, "You've purchased an excellent short-range weapon!"}),
    NamedBy([](const RifleCase& c) { return "Choice" + BytesName(c.choice); }));

// Keys that are neither digits nor a listed choice leave the rifle screen just as 0 does. Y is
// among them because it means yes at the other items' offers.
class RifleLeaveKeyTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(RifleLeaveKeyTest, LeavesLikeZero) {
  Keys("GHR");
  Key(GetParam());
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(hunt().rifleChoice, 0);
    EXPECT_EQ(hunt().gear.hasRifle, 0);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, RifleLeaveKeyTest, ::testing::Values("0", "x", "\r", " ", "Y"),
                         ByValue());

// Unlike letters, Enter or space, the unused digits do not leave. The mark shows that the screen
// was drawn anew and the key not merely ignored.
TEST_F(OneOffEdgeTest, RifleDigitsBeyondTheChoicesShowTheScreenAgain) {
  Keys("GHR");
  for (char digit = '3'; digit <= '9'; ++digit) {
    Mark();
    Key(std::string(1, digit));
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(PipedAt(12, 1, "|2|Choice|10|:  |2|(0 to exit)  "));
      EXPECT_EQ(hunt().gear.hasRifle, 0);
    });
  }
  Key("0");
  Play();
}

// The choice is stored before payment is settled, so rifleChoice is 1 even though nothing was
// bought. Code that needs to know whether the player owns a rifle must look at hasRifle, not at
// rifleChoice.
TEST_F(OneOffEdgeTest, DecliningTheBankForARifleKeepsTheChoiceButNoRifle) {
  Start([] { run().player.gold = 100; });
  // Here 1 picks the 500 gold rifle, which 100 gold cannot pay, and N declines the bank.
  Keys("GHR1N");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(hunt().gear.hasRifle, 0);
    EXPECT_EQ(hunt().rifleChoice, 1);
    EXPECT_EQ(run().player.gold, 100);
    EXPECT_EQ(run().player.strength, 10);
  });
  Play();
}

using ShotgunTest = GameSession;

// The shotgun gives the same reward as a rifle: strength 10 + 25 = 35 and experience 1234 + 100 =
// 1334.
TEST_F(ShotgunTest, DrawsTheScreenAndBuysAtExactlyThePrice) {
  Start([] { run().player.gold = 300; });
  Keys("GHS");
  Check([this] {
    EXPECT_TRUE(LinesAt(
        5, 1, {"So you want a shotgun, eh?", "Well, here's the only shotgun available:"}, 2));
    EXPECT_TRUE(PipedAt(8, 1, "|10|1.|2|  16 guage shotgun  |15|300|2| gold"));
    EXPECT_TRUE(TextAt(10, 1, "Enter choice (0 to exit):  ", 2));
  });
  Key("1");
  Check([this] {
    EXPECT_TRUE(LinesAt(13, 1,
                        {"You've purchased an excellent shotgun for bird hunting.",
                         "Besides being able to grouse and waterfowl hunt, your",
                         "Experience and Strength have raised."},
                        2));
    EXPECT_EQ(hunt().gear.hasShotgun, 1);
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.strength, 35);
    EXPECT_EQ(run().player.experience, 1334);
  });
  // Answers the pause after the purchase; the S that follows then reaches the shop menu.
  Key(" ");
  Key("S");
  Check([this] { EXPECT_TRUE(TextAt(5, 1, "You already have a shotgun!", 12)); });
  Play();
}

// The shotgun screen has one choice, so 2 to 9 redraw it, while x leaves without a purchase.
TEST_F(ShotgunTest, DigitsBeyondOneShowTheScreenAgainAndOtherKeysLeave) {
  Keys("GHS");
  for (char digit = '2'; digit <= '9'; ++digit) {
    Mark();
    Key(std::string(1, digit));
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(TextAt(10, 1, "Enter choice (0 to exit):  ", 2));
    });
  }
  Key("x");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(hunt().gear.hasShotgun, 0);
  });
  Play();
}

struct AmmunitionCase {
  std::string choice;
  // Selects the counter the lot is added to, since each kind of ammunition is counted separately.
  int16_t GearFlags::*count;
  int16_t rounds;
  std::vector<std::string> lines;
};

// Leaves out the member pointer, as the choice is enough to identify the case.
void PrintTo(const AmmunitionCase& c, std::ostream* os) {
  PrintFields(os, "choice", c.choice, "rounds", c.rounds, "lines", c.lines);
}

class AmmunitionTest : public GameSession, public ::testing::WithParamInterface<AmmunitionCase> {};

// Ammunition has no "already have" answer: a second visit sells another lot and adds it to the
// first. Two lots of shells make 25 + 25 = 50, and gold goes from 1500 to 1475 to 1450.
TEST_P(AmmunitionTest, BuysOneLotPerVisitAndAgainOnTheNext) {
  const AmmunitionCase& c = GetParam();
  Keys("GHA");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Here is the ammunition available:", 2));
    EXPECT_TRUE(PipedAt(7, 1, "|15|1.|10|  16 guage    |15|25 |2|gold for |15|25|2| rounds"));
    EXPECT_TRUE(PipedAt(8, 1, "|15|2.|10|  25-odd-6    |15|25 |2|gold for |15|50|2| rounds"));
    EXPECT_TRUE(PipedAt(9, 1, "|15|3.|10|  .44 magnum  |15|25 |2|gold for |15|50|2| rounds"));
    EXPECT_TRUE(TextAt(12, 1, "Choice (0 to exit):  ", 2));
  });
  Key(c.choice);
  Check([this, &c] {
    // The list is cleared before the confirmation, which starts in row 10 and not in row 12 as for
    // the one-off items.
    EXPECT_TRUE(RowBlank(5));
    EXPECT_TRUE(LinesAt(10, 1, c.lines, 2));
    EXPECT_EQ(hunt().gear.*c.count, c.rounds);
    EXPECT_EQ(run().player.gold, 1475);
    // Unlike the guns and the one-off items, ammunition gives no experience.
    EXPECT_EQ(run().player.experience, 1234);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  Key("A");
  Key(c.choice);
  Check([&c] {
    EXPECT_EQ(hunt().gear.*c.count, 2 * c.rounds);
    EXPECT_EQ(run().player.gold, 1450);
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(
    Choices, AmmunitionTest,
    ::testing::Values(AmmunitionCase{"1",
                                     &GearFlags::shells16Gauge,
                                     25,
                                     {"You've purchased shells for your 16 guage shotgun.",
                                      "You can now blast those birds outta the sky!"}},
                      AmmunitionCase{"2",
                                     &GearFlags::rounds25Odd6,
                                     50,
                                     {"You've purchased ammo for your 25-odd-6 rifle.",
                                      "Now you can enjoy the deer/bear hunt!"}},
                      AmmunitionCase{"3",
                                     &GearFlags::rounds44Magnum,
                                     50,
                                     {"You've purchased ammo for your .44 magnum rifle.",
                                      "Now enjoy the deer or bear hunt!"}}),
    NamedBy([](const AmmunitionCase& c) { return "Choice" + BytesName(c.choice); }));

using AmmunitionScreenTest = GameSession;

// Three choices are on offer, so 4 is the first digit that redraws the screen. Enter stands for
// the keys that leave without spending gold.
TEST_F(AmmunitionScreenTest, AmmunitionDigitsBeyondThreeShowTheScreenAgainAndOtherKeysLeave) {
  Keys("GHA");
  for (char digit = '4'; digit <= '9'; ++digit) {
    Mark();
    Key(std::string(1, digit));
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(TextAt(12, 1, "Choice (0 to exit):  ", 2));
    });
  }
  Key("\r");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(run().player.gold, 1500);
  });
  Play();
}

// Exactly 25 gold is enough for a lot: 0 gold remains and 50 rounds are added.
TEST_F(AmmunitionScreenTest, AmmunitionAtExactlyThePriceLeavesNoGold) {
  Start([] { run().player.gold = 25; });
  Keys("GHA2");
  Check([] {
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(hunt().gear.rounds25Odd6, 50);
  });
  Play();
}

// Declining the bank leads back to the ammunition list, not to the shop menu as it does for the
// rifle and the one-off items. It therefore takes a further 0 to leave.
TEST_F(AmmunitionScreenTest, DecliningTheBankReturnsToTheAmmunitionScreen) {
  Start([] { run().player.gold = 10; });
  Keys("GHA2");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "Choice (0 to exit):  ", 2));
    EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
  });
  Key("N");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Here is the ammunition available:", 2));
    // The bank question must be gone, which shows that the list was drawn on a cleared screen.
    EXPECT_TRUE(RowBlank(16));
    EXPECT_EQ(run().player.gold, 10);
    EXPECT_EQ(hunt().gear.rounds25Odd6, 0);
  });
  Key("0");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  Play();
}

// The purchase picks up again after the bank without asking for the choice a second time. Gold
// goes 10 + 15 - 25 = 0 and the bank 800 - 15 = 785.
TEST_F(AmmunitionScreenTest, AmmunitionBankVisitThenThePurchase) {
  Start([] {
    run().player.gold = 10;
    run().player.bank = 800;
  });
  Keys("GHA3Y");
  Check([this] {
    EXPECT_TRUE(TextAt(10, 25, "Bank Menu", 10));
    // Row 7 held the first line of the ammunition list, so a blank row means the bank started on a
    // cleared screen.
    EXPECT_TRUE(RowBlank(7));
  });
  Key("W");
  Keys("15\r");
  Key(" ");
  // Leaving the bank is the last key: the confirmation checked next appears without another
  // answer.
  Key("Q");
  Check([this] {
    EXPECT_TRUE(LinesAt(
        10, 1,
        {"You've purchased ammo for your .44 magnum rifle.", "Now enjoy the deer or bear hunt!"},
        2));
    EXPECT_TRUE(RowBlank(13));  // nothing of the bank is left
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.bank, 785);
    EXPECT_EQ(hunt().gear.rounds44Magnum, 50);
  });
  Play();
}

// With an empty bank the visit cannot help, so the shortage is announced again and the bank is
// offered once more. The player gets out of this loop with N.
TEST_F(AmmunitionScreenTest, AmmunitionStillShortAfterTheBankOffersItAgainOnACleanScreen) {
  Start([] {
    run().player.gold = 10;
    run().player.bank = 0;
  });
  // A opens the list, 1 picks the shells, Y goes to the bank and Q leaves it with gold still at
  // 10.
  Keys("GHA1YQ");
  Check([this] {
    EXPECT_TRUE(RowBlank(10));  // the bank's screen is gone
    EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
    EXPECT_TRUE(PipedAt(18, 1, "|2|Do you want to go to the bank?  |10|Y/N"));
  });
  Key("N");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Here is the ammunition available:", 2));
    EXPECT_EQ(run().player.gold, 10);
    EXPECT_EQ(hunt().gear.shells16Gauge, 0);
  });
  Play();
}

}  // namespace
