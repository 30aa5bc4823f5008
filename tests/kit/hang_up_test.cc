// ctest label: quick
// A hang-up signal, as the door notes it, in an in-process session: acted on at the next
// wait as a lost carrier once the caller's record is loaded; before that it ends start-up as
// soon as the step it came in returns (a pause of start-up at once), writing nothing of
// LORD's. And the sysop's Ctrl-C, which a local session takes for a hang-up. The signal once
// noted stays with the process, so each test has a process of its own.
#include "platform/hang_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "tests/support/own_process.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string kStartupLine = "Caller hung up during start-up!!, Terminating...\r\n";
const std::string kCarrierLine = "Carrier Lost!!, Terminating...\r\n";

// A hang-up that arrives when a file of that name is opened; the opening is refused, or
// done once the signal is in, as on a slow disk.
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

class HangUpTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    platform().files = &hook;
    players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    info = ReadTextFile(lord.lordDir + "/INFO.1");
    node = ReadTextFile(lord.lordDir + "/NODE1.DAT");
  }
  void TearDown() override {
    hook.CloseAll();
    SessionTest::TearDown();
  }

  // LORD's files as they were, and nothing written but the log.
  void ExpectNothingOfLordsWritten() const {
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/INFO.1"), info);
    EXPECT_EQ(ReadTextFile(lord.lordDir + "/NODE1.DAT"), node);
    for (const std::string& operation : hook.operations()) {
      const bool writes = operation.rfind("open ", 0) != 0 &&
                          operation.rfind("readline ", 0) != 0 &&
                          operation.rfind("readat ", 0) != 0 && operation.rfind("size ", 0) != 0 &&
                          operation.rfind("close ", 0) != 0 && operation.rfind("chdir ", 0) != 0;
      EXPECT_TRUE(!writes || operation.find("VORNIK.ERR") != std::string::npos) << operation;
    }
  }

  bool Opened(const std::string& part) const {
    const auto& done = hook.operations();
    return std::any_of(done.begin(), done.end(), [&](const std::string& operation) {
      return operation.rfind("open ", 0) == 0 && operation.find(part) != std::string::npos;
    });
  }

  size_t LogLines(const std::string& line) const {
    const std::string log = ErrorLog();
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }

  HangUpAtOpen hook;
  std::string players;
  std::string info;
  std::string node;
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
    EXPECT_EQ(LogLines(kCarrierLine), 1u);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
  });
}

// Start-up held in one of its steps when the signal comes: each step that waits of its own
// accord is left at once, any other ends start-up as soon as it returns. FatalExit's second
// of the message on the local console is spent still.
struct HoldCase {
  const char* name;
  std::function<void(HangUpAtOpen&, FakeClock&)> hold;
  int64_t slept;          // the clock's milliseconds asleep, to the end
  const char* notOpened;  // what the step after it would open; empty for none
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

const HoldCase kHoldCases[] = {
    {"BannerPause", [](HangUpAtOpen&, FakeClock& clock) { clock.hangUpAtSlept = 400; }, 400 + 1000,
     "VORNIK.DAT"},
    // INFO.1 held by another node; the signal comes 300 ms into the second wait.
    {"BusyFileRetry",
     [](HangUpAtOpen& files, FakeClock& clock) {
       files.Fail(FailingFileSystem::Op::kOpen, "INFO.1", 70, 6);
       clock.hangUpAtSlept = 1000 + 1000 + 300;
     },
     2300 + 1000, "NODE1.DAT"},
    // PLAYER.DAT refused at the moment the signal comes: the wait before the next try.
    {"BusyRecordFile",
     [](HangUpAtOpen& files, FakeClock&) {
       files.part = "PLAYER.DAT";
       files.refuse = true;
     },
     1000 + 1000, ""},
    {"HeldOpen", [](HangUpAtOpen& files, FakeClock&) { files.part = "INFO.1"; }, 1000 + 1000,
     "NODE1.DAT"},
    // The step that loads the record: the caller was gone before the record came in.
    {"TheRecordsOwnStep", [](HangUpAtOpen& files, FakeClock&) { files.part = "PLAYER.DAT"; },
     1000 + 1000, ""},
};

class StartupHangUpTest : public HangUpTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(StartupHangUpTest, EndsWithNothingOfLordsWritten) {
  InOwnProcess([&] {
    GetParam().hold(hook, clock);
    ASSERT_TRUE(RunDoor());
    ExpectNothingOfLordsWritten();
    EXPECT_EQ(LogLines(kStartupLine), 1u) << ErrorLog();
    EXPECT_EQ(LogLines(kCarrierLine), 0u) << ErrorLog();
    EXPECT_EQ(clock.slept, GetParam().slept);
    if (*GetParam().notOpened != '\0') {
      EXPECT_FALSE(Opened(GetParam().notOpened));
    }
    EXPECT_TRUE(wait.steps.empty());
    EXPECT_EQ(wait.waits, 0);
  });
}

INSTANTIATE_TEST_SUITE_P(Holds, StartupHangUpTest, ::testing::ValuesIn(kHoldCases), ByName());

// Once the record is in, the ANSI question's wait is left at once and the end saves.
TEST_F(HangUpTest, AtTheAnsiWaitSavesThePlayer) {
  InOwnProcess([&] {
    UseFossilCaller(false);
    Check([] {
      run().player.gold = 4242;
      NoteHangUp();
    });
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(wait.waits, 1);  // not the three tries of the question
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(LogLines(kCarrierLine), 1u);
    EXPECT_EQ(LogLines(kStartupLine), 0u);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
  });
}

TEST_F(HangUpTest, DuringAnEndChangesNothing) {
  InOwnProcess([&] {
    Check([&] {
      run().player.gold = 4242;
      hook.part = "INFO.1";  // the next opening is the rewrite's
    });
    Keys("qY");
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
    EXPECT_EQ(ErrorLog(), "");
  });
}

// An end under way keeps its waits: the save at the end waits out a file another node
// holds, however the end began.
TEST_F(HangUpTest, TheSaveStillWaitsForABusyFile) {
  InOwnProcess([&] {
    int64_t before = 0;
    Check([&] {
      run().player.gold = 4242;
      hook.Fail(FailingFileSystem::Op::kOpen, "PLAYER.DAT", 70, 2);
      before = clock.slept;
      NoteHangUp();
    });
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(clock.slept - before, 1000 + 1000 + 1000);  // the message, two waits
    EXPECT_EQ(LogLines(kCarrierLine), 1u);
  });
}

// Ctrl-C, from the sysop's keyboard or the caller.
struct CtrlCCase {
  const char* name;
  bool fossil;
  bool fromKeyboard;
  bool hangsUp;
};

void PrintTo(const CtrlCCase& c, std::ostream* os) { *os << c.name; }

const CtrlCCase kCtrlCCases[] = {
    {"LocalSessionHangsUp", false, true, true},
    {"CallersStaysAKey", true, false, false},
    {"SysopsInARemoteSessionStaysAKey", true, true, false},
};

class CtrlCTest : public HangUpTest, public ::testing::WithParamInterface<CtrlCCase> {};

TEST_P(CtrlCTest, InALocalSessionIsAHangUp) {
  const CtrlCCase& c = GetParam();
  InOwnProcess([&] {
    if (c.fossil) UseFossilCaller();
    Check([] { run().player.gold = 4242; });
    c.fromKeyboard ? Key("\x03") : Caller("\x03");
    Keys("qY");
    ASSERT_TRUE(RunDoor());
    EXPECT_EQ(SavedPlayer().gold, 4242);
    EXPECT_EQ(LogLines(kCarrierLine), c.hangsUp ? 1u : 0u) << ErrorLog();
    EXPECT_EQ(wait.steps.empty(), !c.hangsUp);
  });
}

INSTANTIATE_TEST_SUITE_P(Keys, CtrlCTest, ::testing::ValuesIn(kCtrlCCases), ByName());

}  // namespace
