// ctest label: quick

#include <string>
#include <vector>

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"
#include "tests/support/scripted_random.h"

namespace {

using MainMenuTest = GameSession;

// Plays scripted visits to the door and checks what the main menu, the quit prompt, the hunting
// menu and the pause draw for each kind of key. A test first queues keys, marks and Check
// callbacks in order, and Play then runs the game against that queue, so each Check sees the
// screen as the keys queued before it left it. Start's callback comes earlier, at the main menu's
// first wait, once the entry has set up the state. What outlasts the visit, such as the saved
// record, the time slept and the bytes sent, is examined after Play.
TEST_F(MainMenuTest, DrawsTitleCreditsChoicesAndSupportBoard) {
  Start([this] {
    EXPECT_TRUE(TextAt(1, 1, "Gorsewald v1.01", 10));
    EXPECT_TRUE(LinesAt(2, 1,
                        {"A hunting trip for LORD, rebuilt to run on Linux boards.",
                         "Linux edition by the crew of The Gorsewald Lodge BBS.",
                         "Pass it on freely; the woods are big enough for everyone."},
                        1));
    EXPECT_TRUE(TextAt(6, 28, "Gorsewald v1.01", 10));
    EXPECT_TRUE(TextAt(7, 32, "(freeware)", 5));
    EXPECT_TRUE(PipedAt(10, 31, "|10|(|5|G|10|)|2|o hunting"));
    EXPECT_TRUE(PipedAt(11, 31, "|10|(|5|H|10|)|2|elp!"));
    EXPECT_TRUE(PipedAt(12, 31, "|10|(|5|V|10|)|2|iew Stats"));
    EXPECT_TRUE(PipedAt(13, 31, "|10|(|5|Q|10|)|2|uit (bum!)"));
    EXPECT_TRUE(PipedAt(15, 31, "|2|Choice|10|:  "));
    EXPECT_TRUE(TextAt(18, 31, "Support board:", 8));
    EXPECT_TRUE(TextAt(19, 28, "The Gorsewald Lodge BBS", 2));
    EXPECT_TRUE(TextAt(20, 31, "(555) 555-0142", 2));
    EXPECT_TRUE(TextAt(21, 29, "Sysop: Warden Hollis", 2));
  });
  QuitFromMainMenu();
  Play();
}

// The stale values are set straight in the test body, before Play, while the expectations sit in
// Start's callback and so run after the entry. Setting them inside the callback would come too
// late for the entry to reset them.
TEST_F(MainMenuTest, EntryNamesTheDoorClosesTheConfigAndStartsAFreshRun) {
  // Left over as if from an earlier visit: the entry must start the game afresh.
  hunt().gear.hasRifle = 1;
  hunt().gear.rounds25Odd6 = 50;
  hunt().rifleChoice = 1;
  hunt().huntChance = 80;
  hunt().heardHotSpots = 1;
  Start([] {
    // The session's texts are padded with blanks to a fixed width: 9 letters and 21 blanks make 30
    // for the name, 5 and 5 make 10 for the version.
    EXPECT_EQ(run().session.doorName, "Gorsewald" + std::string(21, ' '));
    EXPECT_EQ(run().session.doorVersion, "v1.01" + std::string(5, ' '));
    EXPECT_EQ(run().session.configFile, -1);
    EXPECT_EQ(hunt().gear.hasRifle, 0);
    EXPECT_EQ(hunt().gear.rounds25Odd6, 0);
    EXPECT_EQ(hunt().rifleChoice, 0);
    // The fresh chance is 50, not zero, and the practice tests count up from it.
    EXPECT_EQ(hunt().huntChance, 50);
    EXPECT_EQ(hunt().heardHotSpots, 0);
  });
  QuitFromMainMenu();
  Play();
}

struct MenuKeyCase {
  std::string key;
  int row;
  int column;
  std::string shows;
  // Numbers handed to ScriptRandom before the visit. HuntingMenuKeyTest alone reads them;
  // MainMenuKeyTest ignores the field, so its cases leave it empty.
  std::vector<int> draws;
};

// GoogleTest finds this overload through the type's namespace and uses it to show a failing case
// by its fields.
void PrintTo(const MenuKeyCase& c, std::ostream* os) {
  PrintFields(os, "key", c.key, "row", c.row, "column", c.column, "shows", c.shows, "draws",
              c.draws);
}

class MainMenuKeyTest : public GameSession, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(MainMenuKeyTest, OpensItsScreen) {
  const MenuKeyCase& c = GetParam();
  Key(c.key);
  // Screen columns count from 1 and string offsets from 0, so column 25 is read from offset 24.
  // Only as many characters as the expected text has are compared; colours and the rest of the row
  // are left out.
  Check([this, &c] { EXPECT_EQ(Row(c.row).substr(c.column - 1, c.shows.size()), c.shows); });
  // No quit keys are queued, so the visit stops on the opened screen and ends when the door times
  // the keyboard out.
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, MainMenuKeyTest,
                         ::testing::Values(MenuKeyCase{"G", 6, 25, "Hunting Menu", {}},
                                           MenuKeyCase{"g", 6, 25, "Hunting Menu", {}},
                                           MenuKeyCase{"H", 7, 1, "User help/documentation:", {}},
                                           MenuKeyCase{"h", 7, 1, "User help/documentation:", {}},
                                           MenuKeyCase{"V", 3, 25, "Bob's stats:", {}},
                                           MenuKeyCase{"v", 3, 25, "Bob's stats:", {}},
                                           MenuKeyCase{"Q", 16, 31, "Really quit!? (Y/N)", {}},
                                           MenuKeyCase{"q", 16, 31, "Really quit!? (Y/N)", {}}),
                         NamedBy([](const MenuKeyCase& c) { return BytesName(c.key); }));

class MainMenuOtherKeyTest : public GameSession,
                             public ::testing::WithParamInterface<std::string> {};

TEST_P(MainMenuOtherKeyTest, DrawsTheMenuAgain) {
  // The mark goes on the screen before the key and is lost when the screen is cleared. Without it,
  // a redrawn menu could not be told from one the key had left untouched, as both show the same
  // rows.
  Mark();
  Key(GetParam());
  Check([this] {
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(PipedAt(10, 31, "|10|(|5|G|10|)|2|o hunting"));
  });
  QuitFromMainMenu();
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, MainMenuOtherKeyTest, ::testing::Values("\r", "x", " ", "1", "\b"),
                         ByValue());

// The second mark is set while the hunting menu is up, so its loss proves that Q cleared that
// screen. The main menu has its own choice line on row 15, which is why a leftover on row 17 would
// show.
TEST_F(MainMenuTest, LeavingTheHuntingMenuDrawsAFreshMainMenu) {
  Key("G");
  Mark();
  Key("Q");
  Check([this] {
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(TextAt(6, 28, "Gorsewald v1.01", 10));
    EXPECT_TRUE(RowBlank(17));  // the hunting menu's choice line is gone
  });
  QuitFromMainMenu();
  Play();
}

using QuitPromptTest = GameSession;

// The opposite of a redraw is wanted here: the mark must survive, and the choice line on row 15
// must still stand above the prompt on row 16.
TEST_F(QuitPromptTest, IsWrittenOverTheMenuInItsColours) {
  Mark();
  Key("Q");
  Check([this] {
    EXPECT_TRUE(Marked());  // the menu is not cleared
    EXPECT_TRUE(PipedAt(16, 31, "|2|Really quit!? (|10|Y|2|/|10|N|2|)"));
    EXPECT_TRUE(PipedAt(15, 31, "|2|Choice|10|:  "));
  });
  Key("N");
  QuitFromMainMenu();
  Play();
}

class QuitPromptOtherKeyTest : public GameSession,
                               public ::testing::WithParamInterface<std::string> {};

TEST_P(QuitPromptOtherKeyTest, WritesThePromptAgainInPlace) {
  Key("Q");
  // Marked only once the prompt is up, so the check speaks of the second key alone. That key may
  // be another Q, which must repeat the question and not count as a yes.
  Mark();
  Key(GetParam());
  Check([this] {
    EXPECT_TRUE(Marked());
    EXPECT_TRUE(PipedAt(16, 31, "|2|Really quit!? (|10|Y|2|/|10|N|2|)"));
  });
  Key("n");
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitPromptOtherKeyTest, ::testing::Values("q", "Q", "\r", "x"),
                         ByValue());

class QuitPromptNoTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(QuitPromptNoTest, DrawsTheMainMenuAgain) {
  Key("Q");
  Mark();
  Key(GetParam());
  Check([this] {
    EXPECT_FALSE(Marked());
    EXPECT_TRUE(RowBlank(16));
    EXPECT_TRUE(PipedAt(15, 31, "|2|Choice|10|:  "));
  });
  QuitFromMainMenu();
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitPromptNoTest, ::testing::Values("n", "N"), ByValue());

class QuitPromptYesTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(QuitPromptYesTest, SaysFarewellWaitsThreeSecondsAndWritesThePlayerBack) {
  // The record is changed in memory at the main menu's first wait, after it was loaded. Finding
  // 1234 and 777 in the file afterwards therefore proves that quitting wrote it back.
  Start([] {
    run().player.gold = 1234;
    run().player.experience = 777;
  });
  Key("Q");
  Key(GetParam());
  Play();
  // A lower bound in milliseconds, so that other sleeps during the visit do not fail the test.
  EXPECT_GE(clock.slept, 3000);
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 1234);
  EXPECT_EQ(saved.experience, 777);
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitPromptYesTest, ::testing::Values("y", "Y"), ByValue());

TEST_F(QuitPromptTest, FarewellIsTheLastScreenTheCallerSees) {
  UseFossilCaller();
  Key("Q");
  Key("Y");
  Play();
  // The bytes clear the screen, home the cursor, move it to row 5, column 1, and switch to bold
  // red before the text. The terminal reset must follow with nothing after it.
  const std::string farewell =
      "\x1b[2J\x1b[H\x1b[5;1H\x1b[1;31mReturning to mundane and boring regular LORD...\r\n"
      "Have Fun!  ;)\r\n" +
      TerminalReset(7);
  // Guards the subtraction below: the sizes are unsigned, so with too few bytes sent the offset
  // would wrap round and substr would throw.
  ASSERT_GE(fossil.sent.size(), farewell.size());
  EXPECT_EQ(fossil.sent.substr(fossil.sent.size() - farewell.size()), farewell);
}

// Each screen on the way in has to be left again in turn: the licence's pause, the shop, then both
// menus. The visit starts with 1500 gold and 1234 experience, so the file must hold 1475 and 1484.
TEST_F(MainMenuTest, QuittingWritesBackWhatTheVisitChanged) {
  Keys("GHLY");  // the licence: 25 gold, 250 experience
  Key(" ");      // its pause
  Key("Q");      // the shop
  QuitFromHuntingMenu();
  Play();
  PlayerRecord saved = SavedPlayer();
  EXPECT_EQ(saved.gold, 1500 - 25);
  EXPECT_EQ(saved.experience, 1234 + 250);
  EXPECT_EQ(TrimRight(saved.playerName), "Bob");
}

using HuntingMenuTest = GameSession;

TEST_F(HuntingMenuTest, DrawsEveryLine) {
  Key("G");
  Check([this] {
    EXPECT_TRUE(TextAt(3, 25, "Gorsewald v1.01", 10));
    EXPECT_TRUE(TextAt(4, 25, "as you are time warped...", 7));
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    const char* items[] = {"|10|(|5|H|10|)|2|unting aides/supplies",
                           "|10|(|5|P|10|)|2|ractice skills",
                           "|10|(|5|T|10|)|2|alk to guide",
                           "|10|(|5|D|10|)|2|eer hunting",
                           "|10|(|5|G|10|)|2|rouse hunting",
                           "|10|(|5|B|10|)|2|ear hunting",
                           "|10|(|5|S|10|)|2|tats",
                           "|10|(|5|Q|10|)|2|uit to Main"};
    // The eight items fill rows 8 to 15, which leaves row 16 between them and the choice line.
    int row = 8;
    for (const char* item : items) EXPECT_TRUE(PipedAt(row++, 25, item));
    EXPECT_TRUE(PipedAt(17, 25, "|2|Choice|10|:  "));
  });
  QuitFromHuntingMenu();
  Play();
}

class HuntingMenuKeyTest : public GameSession, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(HuntingMenuKeyTest, OpensItsScreen) {
  const MenuKeyCase& c = GetParam();
  // The draws must be in place before Play, since the guide's screen uses them up as it opens. In
  // the cases below only T and t bring any, four ones each.
  ScriptRandom(c.draws);
  Key("G");
  Key(c.key);
  Check([this, &c] { EXPECT_EQ(Row(c.row).substr(c.column - 1, c.shows.size()), c.shows); });
  Play();
}

// Deer, bear and grouse hunting share one refusal because a fresh visit holds no licence. The last
// case leads back out: q is recognised by the main menu's title on row 6, which starts at column
// 28 where the hunting menu's heading starts at 25.
INSTANTIATE_TEST_SUITE_P(
    Keys, HuntingMenuKeyTest,
    ::testing::Values(MenuKeyCase{"H", 6, 25, "Supplies/Aides Menu", {}},
                      MenuKeyCase{"h", 6, 25, "Supplies/Aides Menu", {}},
                      MenuKeyCase{"P", 5, 1, "Practicing is a good way", {}},
                      MenuKeyCase{"p", 5, 1, "Practicing is a good way", {}},
                      MenuKeyCase{"T", 5, 1, "Even before you can ask", {1, 1, 1, 1}},
                      MenuKeyCase{"t", 5, 1, "Even before you can ask", {1, 1, 1, 1}},
                      MenuKeyCase{"D", 5, 1, "You don't have a license!  Can't hunt!", {}},
                      MenuKeyCase{"d", 5, 1, "You don't have a license!  Can't hunt!", {}},
                      MenuKeyCase{"B", 5, 1, "You don't have a license!  Can't hunt!", {}},
                      MenuKeyCase{"G", 5, 1, "You don't have a license!  Can't hunt!", {}},
                      MenuKeyCase{"S", 3, 25, "Bob's stats:", {}},
                      MenuKeyCase{"s", 3, 25, "Bob's stats:", {}},
                      MenuKeyCase{"q", 6, 28, "Gorsewald v1.01", {}}),
    NamedBy([](const MenuKeyCase& c) { return BytesName(c.key); }));

TEST_F(HuntingMenuTest, OtherKeysDrawTheMenuAgain) {
  Key("G");
  for (const char* key : {"x", "\r", "9"}) {
    // A new mark is needed on each round, because the redraw caused by the previous key has wiped
    // the last one. The callback captures no loop variable, as it runs in Play, long after the
    // loop has ended.
    Mark();
    Key(key);
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    });
  }
  QuitFromHuntingMenu();
  Play();
}

// The blank row 24 is what shows a full redraw: the pause prompt stood there and the hunting menu
// writes nothing on that row.
TEST_F(HuntingMenuTest, ReturnFromAScreenDrawsTheMenuAgain) {
  Keys("GS");
  Key(" ");  // the stats pause
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    EXPECT_TRUE(RowBlank(24));
  });
  QuitFromHuntingMenu();
  Play();
}

using PauseTest = GameSession;

TEST_F(PauseTest, ShowsItsPromptAtRow24) {
  Key("V");
  Check([this] { EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2)); });
  Key(" ");
  QuitFromMainMenu();
  Play();
}

class PauseEndingKeyTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(PauseEndingKeyTest, EndsThePause) {
  Key("V");
  Key(GetParam());
  Check([this] {
    EXPECT_TRUE(TextAt(6, 28, "Gorsewald v1.01", 10));
    // Enter ends the pause but is recorded as an empty string, while the other ending keys are
    // recorded as themselves.
    EXPECT_EQ(run().session.lastKey, GetParam() == "\r" ? "" : GetParam());
  });
  QuitFromMainMenu();
  Play();
}

// The upper edge is tried from both sides: z, code 122, ends the pause, and the next code, {, is
// among the ignored keys below.
INSTANTIATE_TEST_SUITE_P(Keys, PauseEndingKeyTest,
                         ::testing::Values("a", "Z", "7", " ", "\r", "\b", "z"), ByValue());

class PauseIgnoredKeyTest : public GameSession,
                            public ::testing::WithParamInterface<std::string> {};

TEST_P(PauseIgnoredKeyTest, DoesNotEndThePause) {
  Key("V");
  Key(GetParam());
  Check([this] {
    EXPECT_TRUE(TextAt(3, 25, "Bob's stats:", 10));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
  });
  // The space shows that the pause was still waiting: it ends it, and only then can the quit keys
  // reach the main menu.
  Key(" ");
  QuitFromMainMenu();
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, PauseIgnoredKeyTest,
                         ::testing::Values(ExtendedKey(63),  // F5
                                           ExtendedKey(72),  // Up
                                           ExtendedKey(80),  // Down
                                           "\x1b", "{", "~"),
                         ByValue());

}  // namespace
