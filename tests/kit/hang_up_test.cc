// A hang-up signal, as the door notes it, in an in-process session: acted on at the next
// wait as a lost carrier, and before the caller's record is loaded without writing it.
// The signal once noted stays with the process, so each test has a process of its own.
#include "platform/hang_up.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kit/files/player_record.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "platform/platform.h"
#include "tests/support/own_process.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

class HangUpTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    info = ReadTextFile(lord.lordDir + "/INFO.1");
  }
  std::string players;
  std::string info;
};

TEST_F(HangUpTest, AtTheMenuSavesThePlayerAsALostCarrier) {
  InOwnProcess([&] {
    Check([] {
      run().player.gold = 4242;
      NoteHangUp();
    });
    Keys("qY");  // never reached
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(wait.steps.size(), 2u);
    EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating...\r\n"), std::string::npos);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
  });
}

TEST_F(HangUpTest, BeforeTheRecordIsLoadedWritesNothingOfTheCallers) {
  InOwnProcess([&] {
    NoteHangUp();  // during the first second of start-up
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/INFO.1"), info);
    EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating...\r\n"), std::string::npos);
    EXPECT_EQ(run().session.playerLoaded, 0);
  });
}

// A hang-up that arrives when a file of that name is opened; the opening is refused.
class HangUpAtOpen : public FailingFileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override {
    if (!part.empty() && path.find(part) != std::string::npos) {
      part.clear();
      NoteHangUp();
      if (refuse) return 70;
    }
    return FailingFileSystem::Open(path, mode, file);
  }
  std::string part;
  bool refuse = false;
};

TEST_F(HangUpTest, DuringTheTrapsWaitIsActedOnWhenTheWaitEnds) {
  InOwnProcess([&] {
    HangUpAtOpen hook;
    hook.part = "PLAYER.DAT";
    hook.refuse = true;
    platform().files = &hook;
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/INFO.1"), info);
    EXPECT_EQ(clock.slept, 3000);  // the banner's second, one wait, FatalExit's second
    EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating...\r\n"), std::string::npos);
    hook.CloseAll();
  });
}

TEST_F(HangUpTest, DuringAnEndChangesNothing) {
  InOwnProcess([&] {
    HangUpAtOpen hook;
    platform().files = &hook;
    Check([&] {
      run().player.gold = 4242;
      hook.part = "INFO.1";  // the next opening is the rewrite's
    });
    Keys("qY");
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
    EXPECT_EQ(ErrorLog(), "");
    hook.CloseAll();
  });
}

}  // namespace
