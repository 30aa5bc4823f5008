// ctest label: quick

#include <climits>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"

namespace {

using StatsTest = GameSession;

// The positions are a row and a column, and the last number is the colour: the title stands at row
// 3, column 25 in colour 10, the lines below it in colour 2.
TEST_F(StatsTest, ListsTheCharacterLineByLine) {
  Key("V");
  Check([this] {
    EXPECT_TRUE(TextAt(3, 25, "Bob's stats:", 10));
    EXPECT_TRUE(LinesAt(
        5, 1,
        {"Hit points:  20", "Experience:  1234", "Gold on hand:  1500", "Gold in bank:  800",
         "Defense:  5", "Strength:  10", "Charm:  3", "Level:  1", "Armour:  Leather Vest",
         "Gems:  2", "Lays:  1", "# of times player won game:  0", "# of kids:  0"},
        2));
    // Thirteen lines that start at row 5 end at row 17, so row 18 is the first one that has to
    // stay empty. A line added to the list moves this check down.
    EXPECT_TRUE(RowBlank(18));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
  });
  Key(" ");
  QuitFromMainMenu();
  Play();
}

// The blanks around both names are dropped before they are drawn. If those after "Lady Grey"
// stayed, the "'s stats:" would stand apart from the name.
TEST_F(StatsTest, ShowsNegativeNumbersWithTheirSignAndTrimsNames) {
  Start([] {
    run().player.bank = -5;
    run().player.experience = -12;
    run().player.playerName = "  Lady Grey         ";
    run().player.armourName = " Chain Mail         ";
  });
  Key("V");
  Check([this] {
    EXPECT_TRUE(TextAt(3, 25, "Lady Grey's stats:", 10));
    EXPECT_TRUE(TextAt(6, 1, "Experience:  -12", 2));
    EXPECT_TRUE(TextAt(8, 1, "Gold in bank:  -5", 2));
    EXPECT_TRUE(TextAt(13, 1, "Armour:  Chain Mail", 2));
  });
  Play();
}

// The two characters "`!" set colour 11 and take no column of their own. "Bob" fills columns 25 to
// 27, so "'s stats:" follows at 28, back in the title's colour 10.
TEST_F(StatsTest, AColouredNameShowsInItsColour) {
  Start([] { run().player.playerName = FixedText("`!Bob", 20); });
  Key("V");
  Check([this] {
    EXPECT_TRUE(TextAt(3, 25, "Bob", 11));
    EXPECT_TRUE(TextAt(3, 28, "'s stats:", 10));
    EXPECT_TRUE(TextAt(5, 1, "Hit points:  20", 2));
  });
  Key(" ");
  QuitFromMainMenu();
  Play();
}

// An armour's backtick codes are LORD's colours too, as in the title's name.
TEST_F(StatsTest, AColouredArmourShowsInItsColourAndTheLinesGoOnInTheirs) {
  Start([] { run().player.armourName = FixedText("`@Chain `0Mail", 20); });
  Key("V");
  Check([this] {
    // "Armour:  " is nine characters, so the name starts at column 10. "`@" gives colour 12 to the
    // six characters of "Chain ", and "`0" gives colour 10 to "Mail" from column 16.
    EXPECT_TRUE(TextAt(13, 1, "Armour:  ", 2));
    EXPECT_TRUE(TextAt(13, 10, "Chain ", 12));
    EXPECT_TRUE(TextAt(13, 16, "Mail", 10));
    // The armour ended in colour 10, so this line shows that the list sets its own colour 2 again
    // after a name that changed it.
    EXPECT_TRUE(TextAt(14, 1, "Gems:  2", 2));
  });
  Key(" ");
  QuitFromMainMenu();
  Play();
}

// The stats show the record as it stands during the visit. From 1500 gold and 1234 experience, the
// knife leads to 1500 - 50 = 1450 and 1234 + 75 = 1309.
TEST_F(StatsTest, ShowsWhatThisVisitChanged) {
  Keys("GHKY ");  // the knife: 50 gold, 75 experience
  // Q leaves the shop for the Hunting Menu and S opens the stats from there, another way in than
  // the main menu's V.
  Keys("QS");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 1, "Experience:  1309", 2));
    EXPECT_TRUE(TextAt(7, 1, "Gold on hand:  1450", 2));
  });
  Key(" ");
  // The stats return to the menu they were opened from, here the Hunting Menu and not the main
  // one.
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

// The bank hangs below the shop, which hangs below the Hunting Menu. A test that leaves the game
// properly therefore needs Q twice before QuitFromHuntingMenu.
class BankTest : public GameSession {
 protected:
  // The shop's way into the bank.
  void OpenBank() { Keys("GHG"); }
};

TEST_F(BankTest, DrawsGoldAndTheMenu) {
  OpenBank();
  Check([this] {
    // A number between bars is the colour of the text after it. The blank before 1500 belongs to
    // the number: it is the place where a negative amount has its minus sign.
    EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 1500|2| gold on hand..."));
    EXPECT_TRUE(TextAt(10, 25, "Bank Menu", 10));
    EXPECT_TRUE(PipedAt(13, 25, "|10|(|5|W|10|)|2|ithdraw"));
    EXPECT_TRUE(PipedAt(14, 25, "|10|(|5|D|10|)|2|eposit"));
    EXPECT_TRUE(PipedAt(15, 25, "|10|(|5|B|10|)|2|alance"));
    EXPECT_TRUE(PipedAt(16, 25, "|10|(|5|Q|10|)|2|uit"));
    EXPECT_TRUE(PipedAt(18, 25, "|2|Choice|10|:  "));
  });
  Key("q");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Supplies/Aides Menu", 10)); });
  Play();
}

TEST_F(BankTest, OtherKeysDrawTheMenuAgain) {
  OpenBank();
  for (const char* key : {"x", "\r", "5"}) {
    // The menu is on the screen before the key is pressed, so finding its title would prove
    // little. The mark has to vanish, which shows that the screen was really drawn again.
    Mark();
    Key(key);
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(TextAt(10, 25, "Bank Menu", 10));
    });
  }
  Key("Q");
  Play();
}

struct BalanceCase {
  int32_t bank;
  // The number with its sign column: a blank before zero or more, as in " 800", and the minus sign
  // in that same place for "-5".
  std::string shown;
};

// GoogleTest finds this function through the argument's namespace, so it has to stay in the
// namespace of the struct. A failed case then prints its fields by name instead of raw bytes.
void PrintTo(const BalanceCase& c, std::ostream* os) {
  PrintFields(os, "bank", c.bank, "shown", c.shown);
}

class BalanceTest : public BankTest, public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalanceTest, ShowsTheBankSigned) {
  Start([] { run().player.bank = GetParam().bank; });
  OpenBank();
  Key("b");
  Check([this] {
    EXPECT_TRUE(PipedAt(20, 25, "|2|You have|10|" + GetParam().shown + "|2| gold in the bank..."));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
  });
  // The mark goes on after the balance was checked, so that its loss can only come from the redraw
  // that follows the key. That redraw also clears the message on row 20.
  Mark();
  Key(" ");
  Check([this] {
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(RowBlank(20));
  });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Balances, BalanceTest,
                         ::testing::Values(BalanceCase{800, " 800"}, BalanceCase{0, " 0"},
                                           BalanceCase{-5, "-5"}),
                         NamedBy([](const BalanceCase& c) { return "Bank" + NumberName(c.bank); }));

// A withdrawal of 120 moves 1500 to 1620 on hand and 800 to 680 in the bank. The first line keeps
// the old 1500 until the menu is drawn again, whereas a deposit rewrites it at once.
TEST_F(BankTest, WithdrawingAsksAtRow20AndReadsTheAmountAtRow21) {
  OpenBank();
  Key("w");
  Check([this] {
    EXPECT_TRUE(TextAt(20, 25, "How much do you wish to withdraw? (#'s only, no $ sign)", 2));
    EXPECT_TRUE(TextAt(21, 25, ":  ", 10));
  });
  Keys("120\r");
  Check([this] {
    EXPECT_TRUE(TextAt(21, 25, ":  120", 10));
    EXPECT_TRUE(TextAt(22, 25, "You withdrew 120, leaving 680 in the bank", 2));
    EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 1500|2| gold on hand..."));  // not rewritten
    EXPECT_EQ(run().player.gold, 1620);
    EXPECT_EQ(run().player.bank, 680);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 1620|2| gold on hand...")); });
  Key("Q");
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  // The record is read back only after Play, when the player has left through all the menus, and
  // has to hold the same two amounts as the running game.
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 1620);
  EXPECT_EQ(saved.bank, 680);
}

// 80 out of 200 leaves 120 on hand and brings the bank to 880. The line written at once lacks the
// word "gold"; the next drawing of the menu puts it back.
TEST_F(BankTest, DepositingRewritesTheFirstLineWithoutTheWordGold) {
  Start([] { run().player.gold = 200; });
  OpenBank();
  Key("D");
  Check([this] {
    EXPECT_TRUE(TextAt(20, 25, "How much do you wish to deposit? (#'s only, no $ sign)", 2));
  });
  Keys("80\r");
  Check([this] {
    EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 120|2| on hand..."));
    // Nothing of the longer line it replaced is left behind it.
    EXPECT_EQ(TrimRight(Row(5)), "You have 120 on hand...");
    EXPECT_TRUE(TextAt(22, 25, "You deposited 80, leaving 120 on hand", 2));
    EXPECT_EQ(run().player.gold, 120);
    EXPECT_EQ(run().player.bank, 880);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 120|2| gold on hand...")); });
  Play();
}

// A line-mode telnet client or a paste sends the amount and Enter in one packet.
TEST_F(BankTest, AnAmountArrivingInOnePacketIsDepositedWhole) {
  UseFossilCaller();
  OpenBank();
  Key("D");
  // The digits and the Enter come in together, so the input must keep what follows the first byte.
  // All of it counts: 1500 - 250 = 1250 on hand and 800 + 250 = 1050 in the bank.
  Caller("250\r");
  Check([this] {
    EXPECT_TRUE(TextAt(22, 25, "You deposited 250, leaving 1250 on hand", 2));
    EXPECT_EQ(TrimRight(Row(5)), "You have 1250 on hand...");
  });
  Key(" ");
  Key("Q");
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  EXPECT_EQ(SavedPlayer().gold, 1250);
  EXPECT_EQ(SavedPlayer().bank, 1050);
}

TEST_F(BankTest, DeleteMendsTheAmountAsBackspaceDoes) {
  UseFossilCaller();
  OpenBank();
  Key("D");
  // The byte 0x7f is DEL, which many terminals send for their backspace key. The amount grows to
  // 25, shrinks to 2 and becomes 20, which leaves 1480 on hand.
  for (const char* key : {"2", "5", "\x7f", "0", "\r"}) Caller(key);
  Check([this] { EXPECT_TRUE(TextAt(22, 25, "You deposited 20, leaving 1480 on hand", 2)); });
  Key(" ");
  Key("Q");
  Key("Q");
  QuitFromHuntingMenu();
  Play();
}

TEST_F(BankTest, BackspaceMendsTheAmount) {
  OpenBank();
  Key("W");
  Keys("12\b5\r");
  Check([this] {
    // "12", a backspace and "5" make 15. The blank after it is part of the check: no digit may be
    // left standing behind the mended amount.
    EXPECT_TRUE(TextAt(21, 25, ":  15 ", 10));
    EXPECT_TRUE(TextAt(22, 25, "You withdrew 15, leaving 785 in the bank", 2));
  });
  Play();
}

struct AmountCase {
  std::string typed;
  int32_t amount;
};

void PrintTo(const AmountCase& c, std::ostream* os) {
  PrintFields(os, "typed", c.typed, "amount", c.amount);
}

class AmountReadingTest : public BankTest, public ::testing::WithParamInterface<AmountCase> {};

// Each line is withdrawn from a bank of 800, so the amount read shows three times: in the message,
// in what the bank lost and in what the hand gained.
TEST_P(AmountReadingTest, ReadsTheLineAsANumberIsWritten) {
  const AmountCase& c = GetParam();
  OpenBank();
  Key("W");
  Keys(c.typed + "\r");
  Check([this, &c] {
    std::string message = "You withdrew " + std::to_string(c.amount) + ", leaving " +
                          std::to_string(800 - c.amount) + " in the bank";
    EXPECT_TRUE(TextAt(22, 25, message, 2));
    EXPECT_EQ(run().player.bank, 800 - c.amount);
    EXPECT_EQ(run().player.gold, 1500 + c.amount);
  });
  Play();
}

// Reading stops where the number ends: "12abc" is 12, "8e" is 8 and a line without a number is 0.
// Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. "-0.4" rounds to 0 and is
// accepted.
INSTANTIATE_TEST_SUITE_P(Lines, AmountReadingTest,
                         ::testing::Values(AmountCase{"", 0}, AmountCase{"abc", 0},
                                           AmountCase{"12abc", 12}, AmountCase{"1e2", 100},
                                           AmountCase{"2.5", 2}, AmountCase{"3.5", 4},
                                           AmountCase{"  7", 7}, AmountCase{"+9", 9},
                                           AmountCase{"-0.4", 0}, AmountCase{"0.5", 0},
                                           AmountCase{"1.5", 2}, AmountCase{"8e", 8},
                                           AmountCase{"800", 800}),
                         NamedBy([](const AmountCase& c) { return BytesName(c.typed); }));

struct RefusalCase {
  std::string key;
  std::string typed;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "typed", c.typed);
}

class AmountRefusalTest : public BankTest, public ::testing::WithParamInterface<RefusalCase> {};

// A negative amount must not turn one action into the other: withdrawing -5 by plain arithmetic
// would leave 1495 on hand and 805 in the bank. Both balances have to stay the same, in the game
// and in the saved record.
TEST_P(AmountRefusalTest, RefusesAmountsBelowZeroOrBeyond32BitsChangingNothing) {
  const RefusalCase& c = GetParam();
  OpenBank();
  Key(c.key);
  Keys(c.typed + "\r");
  Check([this] {
    EXPECT_TRUE(TextAt(22, 25, "That's not an amount you can use!", 12));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.gold, 1500);
    EXPECT_EQ(run().player.bank, 800);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(10, 25, "Bank Menu", 10)); });
  Key("Q");
  Key("Q");
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 1500);
  EXPECT_EQ(saved.bank, 800);
}

// "-0.6" rounds to -1 and is refused, unlike "-0.4" among the accepted lines. 2147483648 is one
// more than 32 signed bits hold, -2147483649 one less, and the exponents reach far beyond that in
// a few characters.
INSTANTIATE_TEST_SUITE_P(
    Amounts, AmountRefusalTest,
    ::testing::Values(RefusalCase{"W", "-5"}, RefusalCase{"D", "-5"}, RefusalCase{"W", "-1"},
                      RefusalCase{"D", "-0.6"}, RefusalCase{"W", "2147483648"},
                      RefusalCase{"D", "2147483648"}, RefusalCase{"W", "-2147483649"},
                      RefusalCase{"D", "1e10"}, RefusalCase{"W", "99999999999999999999999"},
                      RefusalCase{"D", "1e999999999999"}),
    NamedBy([](const RefusalCase& c) { return c.key + "_" + BytesName(c.typed); }));

struct LimitCase {
  std::string key;
  std::string typed;
  std::string refusal;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "typed", c.typed, "refusal", c.refusal);
}

class BalanceLimitTest : public BankTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(BalanceLimitTest, RefusesMoreThanTheBalanceItIsTakenFrom) {
  const LimitCase& c = GetParam();
  OpenBank();
  Key(c.key);
  Keys(c.typed + "\r");
  Check([this, &c] {
    EXPECT_TRUE(TextAt(22, 25, c.refusal, 12));
    EXPECT_EQ(run().player.gold, 1500);
    EXPECT_EQ(run().player.bank, 800);
  });
  Play();
}

// 801 and 1501 are each one more than the balance they come from. 2147483647 still fits 32 bits,
// so it counts as a number and is refused for the balance instead.
INSTANTIATE_TEST_SUITE_P(
    Balances, BalanceLimitTest,
    ::testing::Values(LimitCase{"W", "801", "You don't have that much gold in the bank!"},
                      LimitCase{"D", "1501", "You don't have that much gold on hand!"},
                      LimitCase{"D", "2147483647", "You don't have that much gold on hand!"}),
    NamedBy([](const LimitCase& c) { return c.key + "_" + BytesName(c.typed); }));

// The limit itself is allowed: taking all 1500 leaves exactly 0 on hand and makes 800 + 1500 =
// 2300 in the bank.
TEST_F(BankTest, AllTheGoldOnHandCanBeDeposited) {
  OpenBank();
  Key("D");
  Keys("1500\r");
  Check([this] {
    EXPECT_TRUE(TextAt(22, 25, "You deposited 1500, leaving 0 on hand", 2));
    EXPECT_TRUE(PipedAt(5, 1, "|2|You have|10| 0|2| on hand..."));
    EXPECT_EQ(run().player.bank, 2300);
  });
  Play();
}

// With 50 left below the largest 32-bit value, 51 is refused and changes neither balance, while 50
// lands exactly on the limit. Without the check the sum would overflow.
TEST_F(BankTest, AWithdrawalThatWouldPassTheGoldLimitIsRefused) {
  Start([] { run().player.gold = INT32_MAX - 50; });
  OpenBank();
  Key("W");
  Keys("51\r");
  Check([this] {
    EXPECT_TRUE(TextAt(22, 25, "You can't carry that much gold!", 12));
    EXPECT_EQ(run().player.gold, INT32_MAX - 50);
    EXPECT_EQ(run().player.bank, 800);
  });
  Key(" ");
  Key("W");
  Keys("50\r");
  Check([] {
    EXPECT_EQ(run().player.gold, INT32_MAX);
    EXPECT_EQ(run().player.bank, 750);
  });
  Play();
}

// The same edge on the bank's side: the player has the 51 gold on hand, so only the room left in
// the bank can refuse it. A deposit of 50 then fills the bank to the limit.
TEST_F(BankTest, ADepositThatWouldPassTheBankLimitIsRefused) {
  Start([] { run().player.bank = INT32_MAX - 50; });
  OpenBank();
  Key("D");
  Keys("51\r");
  Check([this] {
    EXPECT_TRUE(TextAt(22, 25, "The bank can't hold that much gold!", 12));
    EXPECT_EQ(run().player.gold, 1500);
    EXPECT_EQ(run().player.bank, INT32_MAX - 50);
  });
  Key(" ");
  Key("D");
  Keys("50\r");
  Check([] {
    EXPECT_EQ(run().player.bank, INT32_MAX);
    EXPECT_EQ(run().player.gold, 1450);
  });
  Play();
}

}  // namespace
