// ctest label: quick

#include <string>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"

namespace {

using SuppliesMenuTest = GameSession;

// Gold is set to a value other than the usual 1500, so the heading must come from the player's
// state.
TEST_F(SuppliesMenuTest, DrawsGoldNameAndEveryItem) {
  Start([] { run().player.gold = 1234; });
  Keys("GH");
  Check([this] {
    EXPECT_TRUE(PipedAt(3, 1, "|2|You have |10|1234 |2|gold on hand, Bob..."));
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    const char* items[] = {"|10|(|5|C|10|)|2|onservation Sticker",
                           "|10|(|5|L|10|)|2|icense",
                           "|10|(|5|R|10|)|2|ifle",
                           "|10|(|5|S|10|)|2|hotgun",
                           "|10|(|5|A|10|)|2|mmunition purchase",
                           "|10|(|5|K|10|)|2|nife",
                           "|10|(|5|M|10|)|2|ap",
                           "|10|(|5|B|10|)|2|inoculars",
                           "|2|S|10|(|5|u|10|)|2|rvival kit",
                           "|10|(|5|G|10|)|2|et money (Bank)",
                           "|10|(|5|Q|10|)|2|uit"};
    // The eleven items fill rows 8 to 18 without gaps, so their order in the array is the order on
    // the screen. The prompt follows in row 20.
    int row = 8;
    for (const char* item : items) EXPECT_TRUE(PipedAt(row++, 25, item));
    EXPECT_TRUE(PipedAt(20, 25, "|2|Choice|10|:  "));
  });
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

// Players colour their names with LORD's backtick codes.
TEST_F(SuppliesMenuTest, AColouredNameShowsInItsColourAndTheLineInItsOwn) {
  Start([] { run().player.playerName = FixedText("`!Bob", 20); });
  Keys("GH");
  Check([this] {
    EXPECT_TRUE(PipedAt(3, 1, "|2|You have |10|1500 |2|gold on hand, |11|Bob|2|..."));
    // Row gives the plain characters, so this shows that the two code characters in front of the
    // name take up no room on the screen.
    EXPECT_EQ(TrimRight(Row(3)), "You have 1500 gold on hand, Bob...");
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
  });
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

// Gold is signed and can be below zero; the heading shows -40 as it is.
TEST_F(SuppliesMenuTest, ShowsANegativeGoldWithItsSign) {
  Start([] { run().player.gold = -40; });
  Keys("GH");
  Check([this] { EXPECT_TRUE(PipedAt(3, 1, "|2|You have |10|-40 |2|gold on hand, Bob...")); });
  Play();
}

struct ShopKeyCase {
  std::string key;
  int row;
  // Counted from 1, as in the screen checks.
  int column;
  std::string shows;
};

void PrintTo(const ShopKeyCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "row", c.row, "column", c.column, "shows", c.shows);
}

class SuppliesMenuKeyTest : public GameSession,
                            public ::testing::WithParamInterface<ShopKeyCase> {};

// Compares characters alone and ignores colour, since the point is which flow a key opens.
TEST_P(SuppliesMenuKeyTest, RunsItsFlow) {
  const ShopKeyCase& c = GetParam();
  Keys("GH");
  Key(c.key);
  // Row returns a string indexed from 0, so column 25 starts at index 24.
  Check([this, &c] { EXPECT_EQ(Row(c.row).substr(c.column - 1, c.shows.size()), c.shows); });
  Play();
}

// Each letter appears as a capital and as a small one, because the menu accepts both. GoogleTest
// needs unique names within a suite, so the name built from the key has to keep R and r apart.
INSTANTIATE_TEST_SUITE_P(
    Keys, SuppliesMenuKeyTest,
    ::testing::Values(ShopKeyCase{"R", 5, 1, "You consult the shop owner on what gun to buy..."},
                      ShopKeyCase{"r", 5, 1, "You consult the shop owner on what gun to buy..."},
                      ShopKeyCase{"S", 5, 1, "So you want a shotgun, eh?"},
                      ShopKeyCase{"s", 5, 1, "So you want a shotgun, eh?"},
                      ShopKeyCase{"L", 5, 1, "Do you want to purchase a license?"},
                      ShopKeyCase{"l", 5, 1, "Do you want to purchase a license?"},
                      ShopKeyCase{"C", 5, 1, "Do you want to purchase a conservation sticker?"},
                      ShopKeyCase{"c", 5, 1, "Do you want to purchase a conservation sticker?"},
                      ShopKeyCase{"M", 5, 1, "Do you want to purchase a map?"},
                      ShopKeyCase{"m", 5, 1, "Do you want to purchase a map?"},
                      ShopKeyCase{"U", 5, 1, "Do you want to purchase a survival kit?"},
                      ShopKeyCase{"u", 5, 1, "Do you want to purchase a survival kit?"},
                      ShopKeyCase{"K", 5, 1, "Do you want to purchase a knife?"},
                      ShopKeyCase{"k", 5, 1, "Do you want to purchase a knife?"},
                      ShopKeyCase{"A", 5, 1, "Here is the ammunition available:"},
                      ShopKeyCase{"a", 5, 1, "Here is the ammunition available:"},
                      ShopKeyCase{"B", 5, 1, "Do you want to purchase a pair of binoculars?"},
                      ShopKeyCase{"b", 5, 1, "Do you want to purchase a pair of binoculars?"},
                      ShopKeyCase{"G", 10, 25, "Bank Menu"}, ShopKeyCase{"g", 10, 25, "Bank Menu"},
                      ShopKeyCase{"Q", 6, 25, "Hunting Menu"},
                      ShopKeyCase{"q", 6, 25, "Hunting Menu"}),
    NamedBy([](const ShopKeyCase& c) { return BytesName(c.key); }));

// Enter, a digit and unused letters redraw the menu rather than being ignored; the lost mark is
// the proof.
TEST_F(SuppliesMenuTest, OtherKeysDrawTheMenuAgain) {
  Keys("GH");
  for (const char* key : {"x", "\r", "1", "Z"}) {
    Mark();
    Key(key);
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    });
  }
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

// The heading must be built from the current gold on each return to the menu: 1500 - 50 = 1450
// after the knife, then 1450 + 300 = 1750 after the withdrawal.
TEST_F(SuppliesMenuTest, ShowsTheCurrentGoldAfterAFlowAndAfterTheBank) {
  Keys("GHKY");  // the knife, 50 gold
  Key(" ");
  Check([this] { EXPECT_TRUE(PipedAt(3, 1, "|2|You have |10|1450 |2|gold on hand, Bob...")); });
  Key("G");
  Key("W");
  Keys("300\r");
  // Answers the pause after the withdrawal; the first Q then leaves the bank and the next one the
  // shop.
  Key(" ");
  Key("Q");
  Check([this] { EXPECT_TRUE(PipedAt(3, 1, "|2|You have |10|1750 |2|gold on hand, Bob...")); });
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

using PaymentTest = GameSession;

// The license costs 25, so 24 is the largest amount that falls short. The shortage is written
// below the offer, which stays in row 5.
TEST_F(PaymentTest, OneGoldShortOffersTheBank) {
  Start([] { run().player.gold = 24; });
  Keys("GHLY");
  Check([this] {
    EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
    EXPECT_TRUE(PipedAt(18, 1, "|2|Do you want to go to the bank?  |10|Y/N"));
    EXPECT_TRUE(
        PipedAt(5, 1, "|2|Do you want to purchase a license?|10|  Y/N  |2|(|15|25|2| gold)"));
  });
  Key("N");
  Play();
}

// This question behaves differently from the offers and menus: a wrong key changes nothing, so
// here the mark must still be on the screen.
TEST_F(PaymentTest, KeysOtherThanYOrNAtTheBankQuestionAreIgnored) {
  Start([] { run().player.gold = 24; });
  Keys("GHLY");
  for (const char* key : {"x", "\r", "q", "1"}) {
    Mark();
    Key(key);
    Check([this] {
      EXPECT_TRUE(Marked());
      EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
    });
  }
  // The ignored keys have left the question open, and it still takes a small n as an answer.
  Key("n");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  Play();
}

class DeclineBankTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

// Neither gold, experience nor the flag may change on the way through the question, and the saved
// record must agree with the gold in memory.
TEST_P(DeclineBankTest, BuysNothingChargesNothingAndReturnsSilently) {
  Start([] { run().player.gold = 24; });
  Keys("GHLY");
  Key(GetParam());
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(run().player.gold, 24);
    EXPECT_EQ(run().player.experience, 1234);
    EXPECT_EQ(hunt().gear.hasLicense, 0);
  });
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  EXPECT_EQ(SavedPlayer().gold, 24);
}

INSTANTIATE_TEST_SUITE_P(Keys, DeclineBankTest, ::testing::Values("N", "n"), ByValue());

// The sale is completed after the bank without a new offer: 10 + 15 = 25 gold pays for the license
// and leaves 0, with 800 - 15 = 785 in the bank.
TEST_F(PaymentTest, AfterEnoughIsWithdrawnThePurchaseGoesOnOnAClearedScreen) {
  Start([] {
    run().player.gold = 10;
    run().player.bank = 800;
  });
  // The first Y accepts the license and the second one the trip to the bank.
  Keys("GHLYy");
  Check([this] { EXPECT_TRUE(TextAt(10, 25, "Bank Menu", 10)); });
  Key("W");
  Keys("15\r");
  Key(" ");
  Key("Q");
  Check([this] {
    // Row 5 held the offer and row 10 the bank's title. Both must be blank, while the confirmation
    // keeps its usual place in row 12.
    EXPECT_TRUE(RowBlank(5));
    EXPECT_TRUE(RowBlank(10));
    EXPECT_TRUE(
        LinesAt(12, 1,
                {"You've purchased an all around license (good for everything)",
                 "You are now able to hunt what you please, and your", "Experience has raised."},
                2));
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.bank, 785);
    EXPECT_EQ(hunt().gear.hasLicense, 1);
  });
  Key(" ");
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 0);
  EXPECT_EQ(saved.bank, 785);
}

// Coming back from the bank does not count as having paid. The gold is compared with the price
// again, and a player who is still short gets the same question.
TEST_F(PaymentTest, StillShortAfterTheBankTheOfferIsMadeAgain) {
  Start([] {
    run().player.gold = 10;
    run().player.bank = 0;
  });
  Keys("GHLY");
  Key("Y");
  Key("Q");  // leaves the bank without gold
  Check([this] {
    EXPECT_TRUE(RowBlank(10));  // the bank's screen is cleared
    EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
    EXPECT_TRUE(PipedAt(18, 1, "|2|Do you want to go to the bank?  |10|Y/N"));
    EXPECT_EQ(run().player.gold, 10);
    EXPECT_EQ(hunt().gear.hasLicense, 0);
  });
  // Declining the repeated offer ends the purchase just as declining the first one does.
  Key("N");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10));
    EXPECT_EQ(run().player.gold, 10);
    EXPECT_EQ(hunt().gear.hasLicense, 0);
  });
  Play();
}

// The check for enough gold repeats after each visit. The first brings 10 + 5 = 15, still short of
// 25; the second brings 15 + 10 = 25 and completes the sale, leaving 100 - 5 - 10 = 85 in the
// bank.
TEST_F(PaymentTest, ASecondBankVisitThatSufficesCompletesThePurchase) {
  Start([] {
    run().player.gold = 10;
    run().player.bank = 100;
  });
  Keys("GHLYY");
  Key("W");
  Keys("5\r");  // still 10 short
  Key(" ");
  Key("Q");
  Check([this] { EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12)); });
  Key("Y");
  Key("W");
  Keys("10\r");
  Key(" ");
  Key("Q");
  Check([this] {
    EXPECT_TRUE(TextAt(12, 1, "You've purchased an all around license (good for everything)", 2));
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.bank, 85);
  });
  Play();
}

}  // namespace
