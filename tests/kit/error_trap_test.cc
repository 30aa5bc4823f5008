// ctest label: quick
// The error trap: refused openings, reads, record writes and drop-file rewrites waited out
// and made again, everything else fatal, and a failure while the trap is busy.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"
#include "tests/support/video_rows.h"

namespace {

namespace fs = std::filesystem;
using Op = FailingFileSystem::Op;

// Notes, at every opening, the time the door has slept so far and the local status row.
class TrapFiles : public FailingFileSystem {
 public:
  struct Opening {
    std::string path;
    int64_t slept;
    std::string row25;
    std::vector<uint8_t> attrs25;
  };
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override {
    Opening o{path, clock->slept, RowText(platform().video, 25), {}};
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      o.attrs25.push_back(platform().video.Attr(25, column));
    }
    o.row25 = RowText(platform().video, 25);
    if (path.find("VORNIK.ERR") != std::string::npos) screenAtLog = platform().video;
    openings.push_back(o);
    return FailingFileSystem::Open(path, mode, file);
  }
  int WriteAt(FileHandle file, int64_t offset, const std::string& bytes) override {
    ++writesAt;
    return FailingFileSystem::WriteAt(file, offset, bytes);
  }
  // The openings of files whose name holds `part`, in order.
  std::vector<Opening> Of(const std::string& part) const {
    std::vector<Opening> found;
    for (const Opening& o : openings) {
      if (o.path.find(part) != std::string::npos) found.push_back(o);
    }
    return found;
  }
  FakeClock* clock = nullptr;
  std::vector<Opening> openings;
  VideoMemory screenAtLog;
  int writesAt = 0;
};

std::string Waiting(int count, int code) {
  return FixedText(
      "Waiting for file access # " + std::to_string(count) + " (" + std::to_string(code) + ")", 80);
}

// The row of the screen that begins with text, or 0.
int RowStarting(const VideoMemory& video, const std::string& text) {
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    if (RowText(video, row).compare(0, text.size(), text) == 0) return row;
  }
  return 0;
}

class ErrorTrapTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    trap.clock = &clock;
    platform().files = &trap;
    players = LordFile("PLAYER.DAT");
    info = LordFile("INFO.1");
  }
  std::string LordFile(const std::string& name) const {
    return ReadTextFile(lord.lordDir + "/" + name);
  }
  // A visit that changes the player, then quits; `atQuit` runs just before the quit.
  bool VisitAndQuit(const std::function<void()>& atQuit) {
    Check([atQuit] {
      run().player.gold = 4242;
      atQuit();
    });
    Keys("qY");
    return RunDoor();
  }
  // The log's message, behind its date and time.
  std::string Logged() const {
    std::string log = ErrorLog();
    return log.size() < 19 ? log : log.substr(19);
  }
  void ExpectNothingWrittenBack() const {
    EXPECT_EQ(LordFile("PLAYER.DAT"), players);
    EXPECT_EQ(LordFile("INFO.1"), info);
  }
  // Each opening of `part` after the first found the status row counting the waits.
  void ExpectWaitsBefore(const std::string& part, int waits, int code) const {
    std::vector<TrapFiles::Opening> tries = trap.Of(part);
    ASSERT_EQ(tries.size(), static_cast<size_t>(waits + 1));
    for (int i = 1; i <= waits; ++i) {
      EXPECT_EQ(tries[i].row25, Waiting(i, code));
      EXPECT_EQ(tries[i].attrs25, std::vector<uint8_t>(80, 0x70));
      EXPECT_EQ(tries[i].slept - tries[i - 1].slept, 1000) << "try " << i;
    }
  }

  TrapFiles trap;
  std::string players;
  std::string info;
};

TEST_F(ErrorTrapTest, PlayerFileLockedAtExitIsWaitedOutSixTimesThenEndsTheRun) {
  size_t openingsBefore = 0;
  ASSERT_TRUE(VisitAndQuit([&] {
    trap.Fail(Op::kOpen, "PLAYER.DAT", 70, 7);
    openingsBefore = trap.openings.size();
  }));
  trap.openings.erase(trap.openings.begin(),
                      trap.openings.begin() + static_cast<std::ptrdiff_t>(openingsBefore));
  ExpectWaitsBefore("PLAYER.DAT", 6, 70);
  EXPECT_EQ(Logged(), "File access error #70\r\n");
  ExpectNothingWrittenBack();
  // The caller and the sysop were told first, in green.
  int notice = RowStarting(trap.screenAtLog, "Program ERROR, please notify the SysOp ...");
  ASSERT_NE(notice, 0);
  EXPECT_EQ(trap.screenAtLog.Attr(notice, 1), 2);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));
}

TEST_F(ErrorTrapTest, SixRefusalsThenSuccessSavesAsUsual) {
  size_t openingsBefore = 0;
  ASSERT_TRUE(VisitAndQuit([&] {
    trap.Fail(Op::kOpen, "PLAYER.DAT", 70, 6);
    openingsBefore = trap.openings.size();
  }));
  trap.openings.erase(trap.openings.begin(),
                      trap.openings.begin() + static_cast<std::ptrdiff_t>(openingsBefore));
  ExpectWaitsBefore("PLAYER.DAT", 6, 70);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_NE(LordFile("INFO.1"), "");
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
}

TEST_F(ErrorTrapTest, NoticeReachesTheCallerToo) {
  UseFossilCaller();
  info = LordFile("INFO.1");
  ASSERT_TRUE(VisitAndQuit([&] { trap.Fail(Op::kOpen, "PLAYER.DAT", 57); }));
  EXPECT_NE(fossil.sent.find("Program ERROR, please notify the SysOp ...\r\n"), std::string::npos);
  EXPECT_EQ(Logged(), "Program error #57, Terminating...\r\n");
  ExpectNothingWrittenBack();
}

// The caller dropping while the trap tells of a failure does not turn the trap's end into
// a carrier-lost end: the failure is logged, and nothing is written back.
TEST_F(ErrorTrapTest, CarrierLostDuringTheNoticeLeavesTheEndToTheTrap) {
  UseFossilCaller();
  info = LordFile("INFO.1");
  ASSERT_TRUE(RunProgram([this] {
    StartKit();
    run().player.gold = 4242;
    fossil.carrier = false;  // noticed as the trap sends its notice
    ErrorTrap(57);
  }));
  EXPECT_EQ(Logged(), "Program error #57, Terminating...\r\n");
  ExpectNothingWrittenBack();
}

// An end that writes the player back (here a hang-up) does not let a log that cannot be
// written cost the player: the line is given up, and the door ends at once.
class UnwritableLogTest : public ErrorTrapTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnwritableLogTest, AtAHangUpThePlayerIsStillSaved) {
  UseFossilCaller();
  int64_t sleptAtHangUp = 0;
  Check([&] {
    run().player.gold = 4242;
    trap.Fail(Op::kOpen, "VORNIK.ERR", GetParam(), 100);
    sleptAtHangUp = clock.slept;
  });
  HangUp();
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(trap.Of("VORNIK.ERR").size(), 1u);
  EXPECT_EQ(clock.slept - sleptAtHangUp, 1000);  // FatalExit's own second, no waits
  EXPECT_FALSE(ScreenHas("while closing down"));
}

INSTANTIATE_TEST_SUITE_P(Codes, UnwritableLogTest, ::testing::Values(70, 57),
                         NamedBy([](int code) { return "Code" + std::to_string(code); }));

struct CodeCase {
  int code;
  bool waited;
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  PrintFields(os, "code", c.code, "waited", c.waited);
}

class TrapCodeTest : public ErrorTrapTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(TrapCodeTest, OnlyBusyFileCodesAreWaitedOut) {
  trap.Fail(Op::kOpen, "VORNIK.DAT", GetParam().code);
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  const std::string code = std::to_string(GetParam().code);
  if (GetParam().waited) {
    ExpectWaitsBefore("VORNIK.DAT", 1, GetParam().code);
    EXPECT_EQ(ErrorLog(), "");
  } else {
    EXPECT_EQ(trap.Of("VORNIK.DAT").size(), 1u);
    EXPECT_EQ(Logged(), "Program error #" + code + ", Terminating...\r\n");
    ExpectNothingWrittenBack();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TrapCodeTest,
    ::testing::Values(CodeCase{53, true}, CodeCase{70, true}, CodeCase{75, true},
                      CodeCase{52, false}, CodeCase{57, false}, CodeCase{61, false},
                      CodeCase{67, false}, CodeCase{76, false}),
    NamedBy([](const CodeCase& c) { return "Code" + std::to_string(c.code); }));

TEST_F(ErrorTrapTest, SeventhFailureOfAnyKindIsAFileAccessError) {
  trap.Fail(Op::kOpen, "VORNIK.DAT", 70, 6);
  trap.Fail(Op::kOpen, "VORNIK.DAT", 53, 1);
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(Logged(), "File access error #53\r\n");
  ExpectNothingWrittenBack();
}

TEST_F(ErrorTrapTest, CountStartsAgainAfterEachSuccessfulOpening) {
  trap.Fail(Op::kOpen, "VORNIK.DAT", 70, 4);
  trap.Fail(Op::kOpen, "INFO.1", 70, 4);
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(ErrorLog(), "");
  ExpectWaitsBefore("VORNIK.DAT", 4, 70);
  std::vector<TrapFiles::Opening> info = trap.Of("INFO.1");
  ASSERT_GE(info.size(), 5u);
  EXPECT_EQ(info[4].row25, Waiting(4, 70));
}

TEST_F(ErrorTrapTest, RefusedReadIsWaitedOutAndMadeAgain) {
  // Skipped, the refused read would lose the node file's only PORT line.
  WriteTextFile(lord.lordDir + "/NODE1.DAT", "PORT 5\r\nNODE 1\r\n");
  trap.Fail(Op::kReadLine, "NODE1.DAT", 70);
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(run().session.portInterrupt, 5);
  EXPECT_EQ(trap.Of("NODE1.DAT").size(), 1u);
  EXPECT_EQ(trap.Of("PLAYER.DAT").at(0).row25, Waiting(1, 70));
}

TEST_F(ErrorTrapTest, RefusedWriteOfThePlayerIsMadeAgainWhole) {
  // Refused, and refused again when made again at once: the trap waits, then it is made.
  ASSERT_TRUE(VisitAndQuit([&] { trap.Fail(Op::kWriteAt, "PLAYER.DAT", 70, 2); }));
  EXPECT_EQ(trap.writesAt, 3);
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_EQ(trap.Of("INFO.1").back().row25, Waiting(1, 70));
}

TEST_F(ErrorTrapTest, WriteOfThePlayerStoppedPartWayIsMadeAgainWhole) {
  ASSERT_TRUE(VisitAndQuit([&] { trap.FailPartly(Op::kWriteAt, "PLAYER.DAT", 70); }));
  EXPECT_EQ(trap.writesAt, 2);
  std::string expected = players;
  std::string key, data;
  ASSERT_EQ(EncodePlayer(run().player, &key, &data), 0);
  expected.replace(0, kRecordSize, key + data);
  EXPECT_EQ(LordFile("PLAYER.DAT"), expected);
  EXPECT_EQ(ErrorLog(), "");
}

// A save that is refused to the end is never lost without a word.
TEST_F(ErrorTrapTest, SaveRefusedToTheEndIsLoggedWithItsCode) {
  ASSERT_TRUE(VisitAndQuit([&] { trap.Fail(Op::kWriteAt, "PLAYER.DAT", 70, 100); }));
  EXPECT_EQ(trap.writesAt, 14);  // seven tries, each made again at once
  EXPECT_EQ(Logged(), "File access error #70\r\n");
  ExpectNothingWrittenBack();
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
}

TEST_F(ErrorTrapTest, RefusedRenameOfTheDropFileIsWaitedOutAndTheRewriteMadeAgain) {
  ASSERT_TRUE(VisitAndQuit([&] { trap.Fail(Op::kRename, "INFO$$$$.1", 70); }));
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_EQ(trap.Of("INFO.1").size(), 3u);  // read at start, then two tries at the rewrite
  EXPECT_EQ(LordFile("INFO.1"), info);      // the same minutes and fairy line
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ErrorTrapTest, LogRefusedDuringAStartUpStopIsWaitedFor) {
  fs::remove(lord.lordDir + "/INFO.1");
  trap.Fail(Op::kOpen, "VORNIK.ERR", 70);
  ASSERT_TRUE(RunDoor());
  ExpectWaitsBefore("VORNIK.ERR", 1, 70);
  EXPECT_NE(ErrorLog().find("INFO.1 NOT FOUND!!!, Terminating...\r\n"), std::string::npos);
}

// A second failure while the trap handles one ends the program at once.
struct BusyCase {
  const char* name;
  void (*prepare)(SampleLord& lord, TrapFiles& files);
  int code;
  std::string logged;  // what VORNIK.ERR holds afterwards
};

void PrintTo(const BusyCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "code", c.code, "logged", c.logged);
}

class TrapBusyTest : public ErrorTrapTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(TrapBusyTest, EndsAtOnceWithAShortMessage) {
  GetParam().prepare(lord, trap);
  players = LordFile("PLAYER.DAT");
  info = LordFile("INFO.1");
  ASSERT_TRUE(RunDoor());
  const std::string message =
      "Fatal error #" + std::to_string(GetParam().code) + " while closing down";
  EXPECT_EQ(Row(1), FixedText(message, 80));
  for (int row = 2; row <= VideoMemory::kRows; ++row) EXPECT_EQ(Row(row), std::string(80, ' '));
  EXPECT_EQ(Logged(), GetParam().logged);
  ExpectNothingWrittenBack();
}

INSTANTIATE_TEST_SUITE_P(Failures, TrapBusyTest,
                         ::testing::Values(BusyCase{"LogFailsAfterAShortConfigFile",
                                                    [](SampleLord& lord, TrapFiles& files) {
                                                      WriteTextFile(lord.igmDir + "/VORNIK.DAT",
                                                                    lord.lordDir + "\r\n");
                                                      files.Fail(Op::kOpen, "VORNIK.ERR", 57);
                                                    },
                                                    57, ""},
                                           BusyCase{"LogRefusedAfterAShortConfigFile",
                                                    [](SampleLord& lord, TrapFiles& files) {
                                                      WriteTextFile(lord.igmDir + "/VORNIK.DAT",
                                                                    lord.lordDir + "\r\n");
                                                      files.Fail(Op::kOpen, "VORNIK.ERR", 70);
                                                    },
                                                    70, ""},
                                           BusyCase{"ReturnToLordFailsAfterAMissingRecord",
                                                    [](SampleLord& lord, TrapFiles& files) {
                                                      InfoFile info;
                                                      info.recordIndex = 5;
                                                      info.name = "Bob";
                                                      WriteInfoFile(lord.lordDir, 1, info);
                                                      files.Fail(Op::kChangeDir, "LORD", 76);
                                                    },
                                                    76, "Program error #5, Terminating...\r\n"}),
                         ByName());

}  // namespace
