// ctest label: processes
// What gorsbridge's log says, read from the real program's standard error: each line's date
// and time, and nothing from outside that could reach a sysop's terminal as a control.
#include "bridge/bridge_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "bridge/relay_framing.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/poll_until.h"

namespace {

using relay::Code;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

struct EscapeCase {
  const char* name;
  std::string bytes;
  std::string logged;
};

class EscapedForLogTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedForLogTest, LeavesOnlyPrintableAscii) {
  EXPECT_EQ(EscapedForLog(GetParam().bytes), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, EscapedForLogTest,
    ::testing::Values(EscapeCase{"a DOS path as it is", "C:\\LORD\\NODE2.DAT",
                                 "C:\\LORD\\NODE2.DAT"},
                      EscapeCase{"UTF-8", "Sz\xC3\xA9p", "Sz\\xC3\\xA9p"},
                      EscapeCase{"an escape sequence", "\x1b]0;x\x07", "\\x1B]0;x\\x07"},
                      EscapeCase{"an 8-bit CSI",
                                 "\x9b"
                                 "2J",
                                 "\\x9B2J"},
                      EscapeCase{"a line end and a delete", "a\r\nb\x7f", "a\\x0D\\x0Ab\\x7F"}),
    ByName());

// Every line carries its date and time, unless the journal takes standard error: systemd
// says so in JOURNAL_STREAM (the stream's device and inode), and stamps lines itself.
struct StampCase {
  const char* name;
  std::string journal;  // how JOURNAL_STREAM is set, in the shell
  bool stamped;
};

class BridgeLogStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(BridgeLogStampTest, EveryLineHasItsTimeUnlessTheJournalTakesIt) {
  const std::string command =
      GetParam().journal + " exec " GORSBRIDGE_BINARY " --port 0 --drive C=/none/such 2>&1";
  ProgramRun run = RunProgram({"sh", "-c", command}, "");
  EXPECT_EQ(run.status, 1) << run.output;
  const std::regex stamped(
      R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d gorsbridge: drive C: /none/such is not a directory\n)");
  const std::regex plain(R"(gorsbridge: drive C: /none/such is not a directory\n)");
  EXPECT_TRUE(std::regex_match(run.output, GetParam().stamped ? stamped : plain)) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BridgeLogStampTest,
    ::testing::Values(
        StampCase{"no journal", "unset JOURNAL_STREAM;", true},
        StampCase{"the journal",
                  "JOURNAL_STREAM=$(stat -L -c %d:%i /proc/$$/fd/1); export JOURNAL_STREAM;",
                  false},
        StampCase{"another stream than the journal", "JOURNAL_STREAM=1:1; export JOURNAL_STREAM;",
                  true}),
    ByName());

// A visit is logged when it starts, with its node, player and relay, and when it ends.
TEST_F(BridgeTest, AVisitIsLoggedWhenItStartsAndWhenItEnds) {
  StartBridge(ECHO_DOOR_BINARY);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  relay->SendData("QUIT!");
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
  ASSERT_TRUE(LogHas(": quit\n")) << bridge->output();
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d )";
  const std::string visit = R"(gorsbridge: node 1, player "Bob", from 127\.0\.0\.1:\d+)";
  EXPECT_TRUE(std::regex_search(bridge->output(),
                                std::regex(stamp + visit + ": the visit starts\n" + stamp + visit +
                                           ", [-0-9: ]+ to [-0-9: ]+: quit\n")))
      << bridge->output();
}

// What the bridge logs from outside: the bytes of a tail, a player's name from INFO.<node>,
// a door's line on its standard error.
struct OutsideBytesCase {
  const char* name;
  std::string tailAfter;  // after the installed tail's /CP directory
  std::string player;     // INFO.1's name line, when not empty
  std::string doorSays;   // the echoing door's line on its standard error
  std::string logged;
};

class OutsideBytesTest : public BridgeTest, public ::testing::WithParamInterface<OutsideBytesCase> {
 protected:
  void TearDown() override {
    BridgeTest::TearDown();
    unsetenv("ECHO_DOOR_SAYS");
  }
};

TEST_P(OutsideBytesTest, ReachTheLogEscaped) {
  const OutsideBytesCase& c = GetParam();
  if (!c.doorSays.empty()) setenv("ECHO_DOOR_SAYS", c.doorSays.c_str(), 1);
  if (!c.player.empty()) {
    InfoFile info;
    info.name = c.player;
    info.comPort = 1;
    info.driver = "FOSSIL";
    WriteInfoFile(lord.lordDir, 1, info);
  }
  StartBridge(ECHO_DOOR_BINARY);
  auto relay = Connect();
  std::string tail = InstalledTail(1);
  tail.insert(tail.find(" /N"), c.tailAfter);
  relay->SendHello(tail);
  if (relay->WaitFrame(Code::kPort, 5)) relay->SendData("QUIT!");
  ASSERT_TRUE(LogHas(c.logged)) << bridge->output();
  EXPECT_TRUE(LogHas(" to ")) << "the visit's end: " << bridge->output();
  for (char byte : bridge->output()) {
    const auto value = static_cast<unsigned char>(byte);
    ASSERT_TRUE(byte == '\n' || (value >= 0x20 && value < 0x7F))
        << "a raw byte " << int{value} << " in: " << bridge->output();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, OutsideBytesTest,
    ::testing::Values(
        OutsideBytesCase{
            "a tail",
            "\\G\xC3\x9B"
            "2J",
            "", "",
            "refused: Gorsewald is not available: C:\\GORSWALD\\G\\xC3\\x9B2J\\VORNIK.DAT "
            "is not there.\n"},
        OutsideBytesCase{"a player", "", "Sz\xC3\xA9p\x1b[2J", "",
                         "player \"Sz\\xC3\\xA9p\\x1B[2J\", from 127.0.0.1:"},
        OutsideBytesCase{"a door's line", "", "", "gone\x1b]52;c;eA==\x07",
                         "gorsbridge: node 1: gone\\x1B]52;c;eA==\\x07\n"}),
    ByName());

// A bridge killed while its door ran: the next one to serve the node says whose visit that
// was and that no bridge saw it end, whether its door still saves or has ended since.
struct UnseenEndCase {
  const char* name;
  bool doorEndedFirst;  // before the next bridge is asked for the node
  std::string logged;
};

class UnseenEndTest : public BridgeTest, public ::testing::WithParamInterface<UnseenEndCase> {
 protected:
  void TearDown() override {
    BridgeTest::TearDown();
    unsetenv("ECHO_DOOR_REPORT");
    unsetenv("ECHO_DOOR_SAVE_MS");
    unsetenv("ECHO_DOOR_LOCK");
  }
};

TEST_P(UnseenEndTest, TheNextBridgeLogsTheNodeWhoseVisitNoBridgeSawEnd) {
  const std::string report = dir.path() + "/door-report";
  setenv("ECHO_DOOR_REPORT", report.c_str(), 1);
  setenv("ECHO_DOOR_SAVE_MS", "2000", 1);
  std::filesystem::create_directory(lord.igmDir + "/NODES");
  std::filesystem::permissions(lord.igmDir + "/NODES", std::filesystem::perms::owner_all);
  setenv("ECHO_DOOR_LOCK", (lord.igmDir + "/NODES/NODE1.LCK").c_str(), 1);
  StartBridge(ECHO_DOOR_BINARY);
  auto lost = Connect();
  lost->SendHello(InstalledTail(1));
  ASSERT_TRUE(lost->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(PollUntil(
      [&] {
        return std::filesystem::exists(report) &&
               ReadTextFile(report).find("lock=taken\n") != std::string::npos;
      },
      10));
  kill(bridge->pid(), SIGKILL);
  bridge.reset();
  auto ended = [&] {
    return std::filesystem::exists(report) &&
           ReadTextFile(report).find("ended=hang-up") != std::string::npos;
  };
  if (GetParam().doorEndedFirst) {
    ASSERT_TRUE(PollUntil(ended, 10)) << ReadTextFile(report);
  }

  StartBridge(ECHO_DOOR_BINARY);
  auto next = Connect();
  next->SendHello(InstalledTail(1));
  // Served once the old door has let go of the node.
  ASSERT_TRUE(next->WaitFrame(Code::kPort)) << bridge->output();
  EXPECT_TRUE(ended());
  ASSERT_TRUE(LogHas(", end unseen: ")) << bridge->output();
  ASSERT_TRUE(LogHas("\n")) << bridge->output();
  EXPECT_TRUE(std::regex_search(
      bridge->output(),
      std::regex(
          R"(gorsbridge: node 1, player "Bob", from 127\.0\.0\.1:\d+, [-0-9: ]+, end unseen: )"
          R"(its door outlived the bridge that started it and )" +
          GetParam().logged + "\n")))
      << bridge->output();
  next->SendData("QUIT!");
  ASSERT_TRUE(next->WaitFrame(Code::kEnded)) << bridge->output();
  // This visit's end was seen: a bridge after this one has nothing to tell of it.
  EXPECT_FALSE(std::filesystem::exists(lord.igmDir + "/NODES/NODE1.BRG"));
}

INSTANTIATE_TEST_SUITE_P(
    Doors, UnseenEndTest,
    ::testing::Values(UnseenEndCase{"still saving", false, "still holds the node"},
                      UnseenEndCase{"ended since", true,
                                    R"(has ended since \(VORNIK\.ERR says how\))"}),
    ByName());

// A lock held by a door no bridge started (one run by hand) is said once, not at each look.
TEST_F(BridgeTest, ANodeHeldByADoorNoBridgeStartedIsLoggedOnce) {
  const std::string nodes = lord.igmDir + "/NODES";
  std::filesystem::create_directory(nodes);
  std::filesystem::permissions(nodes, std::filesystem::perms::owner_all);
  const int lock = open((nodes + "/NODE1.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  StartBridge(ECHO_DOOR_BINARY);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kRefused, 10)) << bridge->output();
  ASSERT_TRUE(LogHas("already in a visit.\n")) << bridge->output();
  EXPECT_EQ(Count(bridge->output(), "gorsbridge: node 1: a door this bridge did not start holds " +
                                        nodes + "/NODE1.LCK\n"),
            1u)
      << bridge->output();
  close(lock);
}

}  // namespace
