// ctest label: quick
// Every file operation of a whole visit failed in turn: whatever fails, PLAYER.DAT holds
// the old record or exactly the save, INFO.<node> the old lines or the complete new ones,
// no temporary file is left, anything lost is in VORNIK.ERR, and the run ends in the time
// the error trap's waits allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

struct Fault {
  const char* name;
  int code;     // the DOS number of EIO, ENOSPC, EACCES
  bool partly;  // a write that stops part-way, then fails
};

struct Visit {
  const char* name;
  bool fossil;  // a FOSSIL caller who hangs up instead of quitting
};

struct SweepCase {
  Visit visit;
  Fault fault;
};

void PrintTo(const SweepCase& c, std::ostream* os) {
  PrintFields(os, "visit", c.visit.name, "fossil", c.visit.fossil, "fault", c.fault.name, "code",
              c.fault.code, "partly", c.fault.partly);
}

// What one run left behind.
struct Outcome {
  std::string players;
  std::string info;
  std::string log;
  int64_t slept = 0;
  size_t operations = 0;
  std::vector<std::string> operationNames;
};

class FaultSweep : public SessionTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  // One visit on a fresh set-up; the operation numbered failAt (-1: none) fails.
  Outcome Run(int failAt) {
    SessionTest::TearDown();
    SessionTest::SetUp();
    // The fakes the fixture keeps start afresh too.
    clock.slept = 0;
    fossil = FakeFossilDriver{};
    serial.CloseComm();
    serial.TakeCarrierLost();
    keyboard.keys.clear();
    wait.steps.clear();
    auto swept = std::make_unique<FailingFileSystem>();
    platform().files = swept.get();
    // The rewrite changes the fairy line and the minutes, so old and new differ.
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.fairy = "fairy no";
    if (GetParam().visit.fossil) {
      info.comPort = 1;
      info.baudRate = 38400;
      info.driver = "FOSSIL";
      fossil.Receive("\x1b[24;1R");
    }
    WriteInfoFile(lord.lordDir, lord.node, info);
    players_ = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    info_ = ReadTextFile(lord.lordDir + "/INFO.1");
    if (failAt >= 0) swept->FailNth(failAt, GetParam().fault.code, GetParam().fault.partly);

    Advance(2 * 60000);
    Keys("ghly ");  // the licence, 25 gold and 250 experience
    if (GetParam().visit.fossil) {
      HangUp();
    } else {
      Keys("qqqy");
    }
    EXPECT_TRUE(RunDoor()) << "the run did not end through the program's end";
    Outcome outcome;
    outcome.players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    outcome.info = ReadTextFile(lord.lordDir + "/INFO.1");
    outcome.log = ErrorLog();
    outcome.slept = clock.slept;
    outcome.operations = swept->operations().size();
    outcome.operationNames = swept->operations();
    EXPECT_FALSE(fs::exists(fs::symlink_status(lord.lordDir + "/INFO$$$$.1")))
        << "the temporary file is left";
    platform().files->CloseAll();
    platform().files = &files;
    return outcome;
  }

  std::string players_;  // before the visit
  std::string info_;
};

// A line of VORNIK.ERR: mm-dd-yyyy-hh:mm:ss and a message.
bool WellFormed(const std::string& line) {
  static const std::string kStamp = "99-99-9999-99:99:99";
  if (line.size() <= kStamp.size()) return false;
  for (size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kStamp[i] == '9' ? !digit : line[i] != kStamp[i]) return false;
  }
  return line.find_first_of("\r\n") == std::string::npos;
}

// The messages of the log, each line checked for its date and time.
std::vector<std::string> Messages(const std::string& log) {
  std::vector<std::string> messages;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "a log line without its end: " << log.substr(at);
    if (end == std::string::npos) break;
    std::string line = log.substr(at, end - at);
    EXPECT_TRUE(WellFormed(line)) << "a malformed log line: " << line;
    if (WellFormed(line)) messages.push_back(line.substr(19));
    at = end + 2;
  }
  return messages;
}

TEST_P(FaultSweep, NothingTornNothingStuckNothingLostUnsaid) {
  const Outcome clean = Run(-1);
  const std::string oldPlayers = players_;
  const std::string oldInfo = info_;
  // The visit itself: the save and the rewrite happened.
  ASSERT_NE(clean.players, oldPlayers);
  ASSERT_NE(clean.info, oldInfo);
  ASSERT_EQ(ReadPlayers(lord.lordDir + "/PLAYER.DAT").at(0).gold, lord.players[0].gold - 25);
  const std::vector<std::string> cleanMessages = Messages(clean.log);
  const std::string code = "#" + std::to_string(GetParam().fault.code);

  for (size_t failAt = 0; failAt < clean.operations; ++failAt) {
    const std::string& failed = clean.operationNames[failAt];
    const bool isWrite = failed.rfind("write", 0) == 0;
    if (GetParam().fault.partly && !isWrite) continue;
    SCOPED_TRACE("operation " + std::to_string(failAt) + ": " + failed);
    const Outcome run = Run(static_cast<int>(failAt));

    EXPECT_TRUE(run.players == oldPlayers || run.players == clean.players) << "PLAYER.DAT torn";
    EXPECT_TRUE(run.info == oldInfo || run.info == clean.info) << "INFO.1 damaged:\n"
                                                               << run.info << "\nclean:\n"
                                                               << clean.info << "\nlog:\n"
                                                               << run.log;
    EXPECT_FALSE(run.info == clean.info && run.players != clean.players)
        << "the drop file rewritten without the save";
    // The trap's six waits of a second, its notice and FatalExit's second at most.
    EXPECT_LE(run.slept, clean.slept + 8000);

    std::vector<std::string> messages = Messages(run.log);
    std::vector<std::string> added;
    for (const std::string& message : messages) {
      if (std::find(cleanMessages.begin(), cleanMessages.end(), message) == cleanMessages.end()) {
        added.push_back(message);
      }
    }
    EXPECT_LE(added.size(), 1u) << run.log;
    const bool complete = run.players == clean.players && run.info == clean.info;
    if (GetParam().fault.code == dos_error::kPermissionDenied) {
      // One refusal is waited out and the operation made again.
      EXPECT_TRUE(complete) << run.log;
    } else if (!complete) {
      ASSERT_EQ(added.size(), 1u) << "a loss with nothing in VORNIK.ERR";
      EXPECT_NE(added[0].find(code), std::string::npos) << added[0];
    }
  }
}

const Visit kVisits[] = {{"LocalQuit", false}, {"FossilHangUp", true}};
const Fault kFaults[] = {
    {"Eio", dos_error::kDeviceIo, false},
    {"Enospc", dos_error::kDiskFull, false},
    {"Eacces", dos_error::kPermissionDenied, false},
    {"ShortThenEio", dos_error::kDeviceIo, true},
    {"ShortThenEacces", dos_error::kPermissionDenied, true},
};

std::vector<SweepCase> AllCases() {
  std::vector<SweepCase> cases;
  for (const Visit& visit : kVisits) {
    for (const Fault& fault : kFaults) cases.push_back({visit, fault});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Visits, FaultSweep, ::testing::ValuesIn(AllCases()), [](const auto& info) {
  return std::string(info.param.visit.name) + "_" + info.param.fault.name;
});

}  // namespace
