// ctest label: quick

#include "game/game_state.h"
#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "tests/game/game_session.h"
#include "tests/support/param_names.h"

namespace {

using PracticeTest = GameSession;

// Takes the visitor through the guide's lesson offer: accepting, refusing, being short of gold,
// and reaching the highest chance. A lesson costs 25 gold and adds 100 experience and 10 to the
// hunting chance, which starts at 50 and stops at 90. Start's callback adjusts gold or chance
// before any queued key is read, and the checks then compare both the screen and the live state.
// Here 25 gold is just enough, so the purse ends at 0, in memory and in the file.
TEST_F(PracticeTest, DrawsTheOfferAndGivesALessonForExactly25Gold) {
  Start([] { run().player.gold = 25; });
  Keys("GP");
  Check([this] {
    EXPECT_TRUE(LinesAt(5, 1,
                        {"Practicing is a good way to increase your chances of success.",
                         "It also increases other things, like your experience."},
                        2));
    EXPECT_TRUE(TextAt(8, 1, "The Guide and Shop owner, Orvald, says:", 2));
    EXPECT_TRUE(PipedAt(10, 1, "|2|'For|10| 25 |2|gold you can practice your huntin' skills."));
    EXPECT_TRUE(
        LinesAt(11, 1,
                {"It'll help ya in the long run, and during practice, everything is provided",
                 "for you.  You only have to pay 25 gold for a lesson!'"},
                2));
    EXPECT_TRUE(PipedAt(14, 1, "|2|Do you want to practice?|10|  Y/N"));
  });
  Key("y");
  Check([this] {
    EXPECT_TRUE(RowBlank(5));
    EXPECT_TRUE(LinesAt(
        10, 1,
        {"You go out practicing with the shop owner and become quite skilled.",
         "You have greatly increased your chances of success.", "You also raised your experience."},
        2));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.gold, 0);
    EXPECT_EQ(run().player.experience, 1334);
    EXPECT_EQ(hunt().huntChance, 60);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  QuitFromHuntingMenu();
  Play();
  EXPECT_EQ(SavedPlayer().gold, 0);
  EXPECT_EQ(SavedPlayer().experience, 1334);
}

TEST_F(PracticeTest, FourLessonsReach90AndTheFifthIsRefusedAtOnce) {
  Key("G");
  // Each round is P for the offer, Y to accept and a space for the pause. Four of them turn 1500
  // gold into 1400, 1234 experience into 1634 and a chance of 50 into 90.
  for (int lesson = 0; lesson < 4; ++lesson) Keys("PY ");
  Key("P");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Sorry bud, but you can't increase your chances anymore.", 2));
    // Row 14 would hold the question, so a blank row shows that the fifth visit is refused before
    // anything is offered.
    EXPECT_TRUE(RowBlank(14));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(hunt().huntChance, 90);
    EXPECT_EQ(run().player.gold, 1400);
    EXPECT_EQ(run().player.experience, 1634);
  });
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    EXPECT_EQ(run().player.gold, 1400);
  });
  Play();
}

TEST_F(PracticeTest, WithTheGuidesHelpFewerLessonsReach90) {
  Start([] { hunt().huntChance = 80; });
  // From 80 a single lesson reaches 90; the space ends its pause and the second P already meets
  // the refusal. One fee was paid, so 1475 gold is left.
  Keys("GPY P");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Sorry bud, but you can't increase your chances anymore.", 2));
    EXPECT_EQ(hunt().huntChance, 90);
    EXPECT_EQ(run().player.gold, 1475);
  });
  Play();
}

class PracticeNoTest : public GameSession, public ::testing::WithParamInterface<std::string> {};

TEST_P(PracticeNoTest, SaysSoAndWaitsChangingNothing) {
  Keys("GP");
  Key(GetParam());
  Check([this] {
    // The question is still on the screen with the answer two rows below it, so a no does not
    // clear the offer first.
    EXPECT_TRUE(PipedAt(14, 1, "|2|Do you want to practice?|10|  Y/N"));
    EXPECT_TRUE(
        TextAt(16, 1, "Fine, suit yourself, just don't cry to me when you can't kill nuthin'!", 2));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(run().player.gold, 1500);
    EXPECT_EQ(hunt().huntChance, 50);
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10)); });
  Play();
}

INSTANTIATE_TEST_SUITE_P(Keys, PracticeNoTest, ::testing::Values("N", "n"), ByValue());

TEST_F(PracticeTest, DecliningTheBankReturnsWithoutAWordOrAPause) {
  // One gold short of the fee, the counterpart to the test with exactly 25.
  Start([] { run().player.gold = 24; });
  Keys("GPY");
  Check([this] {
    EXPECT_TRUE(TextAt(16, 1, "You do not have enough money for this!", 12));
    EXPECT_TRUE(PipedAt(18, 1, "|2|Do you want to go to the bank?  |10|Y/N"));
  });
  // No space is queued after this N, yet the next check must find the hunting menu, which a pause
  // would have held back.
  Key("N");
  Check([this] {
    EXPECT_TRUE(TextAt(6, 25, "Hunting Menu", 10));
    EXPECT_EQ(run().player.gold, 24);
    EXPECT_EQ(hunt().huntChance, 50);
    EXPECT_EQ(run().player.experience, 1234);
  });
  Play();
}

TEST_F(PracticeTest, OtherKeysDrawTheWholeScreenAgain) {
  Keys("GP");
  // Q is tried too, because it leaves the menus but is no answer to this question.
  for (const char* key : {"x", "\r", "Q"}) {
    Mark();
    Key(key);
    Check([this] {
      EXPECT_FALSE(Marked());
      EXPECT_TRUE(PipedAt(14, 1, "|2|Do you want to practice?|10|  Y/N"));
    });
  }
  Key("N");
  Play();
}

}  // namespace
