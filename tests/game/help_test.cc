// ctest label: quick

#include <string>
#include <vector>

#include "tests/game/game_session.h"

namespace {

using HelpTest = GameSession;

// Walks through the two help pages of the main menu and checks them against the screen. The first
// test compares the text, colours and empty rows of each page and then finds the main menu again;
// the second tries which keys turn a page. Every page waits for a key, so each check stands
// between the key that brings its page and the key that leaves it.
TEST_F(HelpTest, PageOneRunsFromRow5ToRow22) {
  Key("H");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "Gorsewald, v1.01", 10));
    EXPECT_TRUE(RowBlank(6));
    EXPECT_TRUE(TextAt(7, 1, "User help/documentation:", 2));
    EXPECT_TRUE(RowBlank(8));
    EXPECT_TRUE(TextAt(9, 1, "Well, first of all, this is an IGM produced for LORD using:", 2));
    EXPECT_TRUE(
        TextAt(10, 1, "The Lodge Door Kit for Linux, made by the Gorsewald Lodge crew", 10));
    EXPECT_TRUE(RowBlank(11));
    EXPECT_TRUE(TextAt(12, 1, "This Linux edition was written by Warden Hollis, of:", 2));
    EXPECT_TRUE(
        PipedAt(13, 1, "|10|The Gorsewald Lodge Crew|2|, who build small doors for big woods."));
    EXPECT_TRUE(RowBlank(14));
    // Seven lines from row 15 end on row 21, which is why the empty rows are checked from 22 on.
    EXPECT_TRUE(
        LinesAt(15, 1,
                {"Anyway, this IGM is pretty much self-explanatory, just follow the",
                 "menus and you should do all right.  But here's some basics you'll need",
                 "to know:", "You will need a license for whatever animal you're hunting.",
                 "You will always need a gun, ammo, and a conservation sticker no matter what",
                 "you're hunting.  You should be able to figure the rest out on your own.",
                 "Oh, try practicing and buying unnecessary items, they will help you."},
                2));
    EXPECT_TRUE(RowBlank(22));
    EXPECT_TRUE(RowBlank(23));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
    EXPECT_EQ(Attr(6, 1), 2);  // the empty lines are written as a blank in colour 2
  });
  Key(" ");
  Check([this] {
    EXPECT_TRUE(TextAt(5, 1, "The home of this edition, its support board, is:", 2));
    EXPECT_TRUE(TextAt(6, 1, "The Gorsewald Lodge BBS, (555) 555-0142, a Linux-run board", 10));
    // Five lines from row 7 end on row 11, with the gap on row 12.
    EXPECT_TRUE(LinesAt(7, 1,
                        {"You will find updates to the game there.",
                         "Its sysop, Warden Hollis, is the programmer of this edition.",
                         "I know this game doesn't exactly fit into the time period of",
                         "LORD, but what the hell, imagine you're time warped or something. :)",
                         "All I can say is have fun!"},
                        2));
    EXPECT_TRUE(RowBlank(12));
    EXPECT_TRUE(LinesAt(13, 1,
                        {"If you have comments, suggestions, questions, or anything, email me at:",
                         "Leave mail for Warden Hollis on The Gorsewald Lodge BBS."},
                        2));
    EXPECT_TRUE(RowBlank(15));
    EXPECT_TRUE(TextAt(16, 1, "Thanks for playing this IGM!", 2));
    EXPECT_TRUE(TextAt(17, 1, "-- Warden Hollis, The Gorsewald Lodge", 2));
    EXPECT_TRUE(RowBlank(18));
    EXPECT_TRUE(TextAt(24, 25, "nAiL a KeY to cOnTiNuE", 2));
  });
  Key(" ");
  Check([this] { EXPECT_TRUE(TextAt(6, 28, "Gorsewald v1.01", 10)); });
  QuitFromMainMenu();
  Play();
}

// An extended key is two bytes, 0 and a scan code, and must be swallowed whole. If the second byte
// were taken for a key of its own, 72 would be the letter H and would end the page.
TEST_F(HelpTest, ThePagesEndOnlyOnAKeyThatReadKeyReturns) {
  Key("H");
  Key(ExtendedKey(72));
  Check([this] { EXPECT_TRUE(TextAt(5, 1, "Gorsewald, v1.01", 10)); });
  Key("x");
  // Sent after the x has turned the page, so the second page is tried with an extended key too.
  Key(ExtendedKey(63));
  Check([this] { EXPECT_TRUE(TextAt(16, 1, "Thanks for playing this IGM!", 2)); });
  Key("\r");
  Check([this] { EXPECT_TRUE(TextAt(15, 31, "Choice", 2)); });
  Play();
}

}  // namespace
