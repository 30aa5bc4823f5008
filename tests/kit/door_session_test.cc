/*
 * Runs one whole local visit: Check's callback compares the main menu's text and colours cell by
 * cell, the queued keys then quit, and afterwards the saved gold and the empty error log are
 * checked.
 */
#include "kit/session/door_session.h"

#include <gtest/gtest.h>

#include "kit/session/player_record.h"
#include "tests/support/session_fixture.h"

namespace {

class DoorSessionTest : public SessionTest {};

TEST_F(DoorSessionTest, LocalVisitShowsMainMenuAndWritesPlayerBack) {
  Check([this] {
    EXPECT_TRUE(TextAt(1, 1, "Gorsewald v1.01", 0x0A));
    EXPECT_TRUE(TextAt(7, 32, "(freeware)", 0x05));
    EXPECT_TRUE(TextAt(10, 31, "(", 0x0A));
    EXPECT_TRUE(TextAt(10, 32, "G", 0x05));
    EXPECT_TRUE(TextAt(10, 34, "o hunting", 0x02));
  });
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, lord.players[0].gold);
  EXPECT_EQ(ErrorLog(), "");
}

}  // namespace
