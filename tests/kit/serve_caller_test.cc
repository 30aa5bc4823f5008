// ctest label: quick
// ServeCaller, the program's entry under the error trap: a visit to its end, and a failure that
// nothing handled.

#include "kit/session/serve_caller.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kit/files/player_record.h"
#include "kit/session/startup.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/support/session_fixture.h"

namespace {

class ServeCallerTest : public SessionTest {};

TEST_F(ServeCallerTest, LocalVisitShowsMainMenuAndWritesPlayerBack) {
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

// A failure nothing handled, after the door is up: a program error, nothing written back.
void FailsAfterStartUp() {
  DoorStartup();
  run().player.gold = 1;
  throw std::out_of_range("substr");
}

TEST_F(ServeCallerTest, UnexpectedFailureEndsAsAProgramErrorWithNothingWritten) {
  run().session.doorName = FixedText("Gorsewald", 30);
  run().session.doorVersion = FixedText("v1.01", 10);
  run().session.commandTail = DefaultTail();
  const std::string before = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  EXPECT_EQ(::ServeCaller(FailsAfterStartUp), 0);
  EXPECT_NE(ErrorLog().find("Program error #9, Terminating...\r\n"), std::string::npos)
      << ErrorLog();
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), before);
}

}  // namespace
