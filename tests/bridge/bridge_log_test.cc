// ctest label: processes
// What gorsbridge's log says, read from the real program's standard error: each line's date
// and time, and nothing from outside that could reach a sysop's terminal as a control.
#include "bridge/bridge_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <regex>
#include <string>

#include "bridge/relay_framing.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/param_names.h"

namespace {

using relay::Code;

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

}  // namespace
