// ctest label: processes
// The bridge's log tells how each visit ended as the door saw it, and carries what the door
// says on its standard error, with the node.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/bridge/bridge_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/poll_until.h"

namespace {

TEST_F(BridgeTest, ADoorThatStopsAtStartUpIsLoggedWithItsOwnMessage) {
  StartBridge();
  WriteCallerInfo(2, 1);
  std::filesystem::remove(lord.lordDir + "/NODE2.DAT");
  auto relay = Connect();
  relay->SendHello(InstalledTail(2));
  ASSERT_TRUE(relay->WaitFrame(relay::Code::kPort)) << bridge->output();
  EXPECT_TRUE(relay->WaitFrame(relay::Code::kEnded, 10)) << bridge->output();
  EXPECT_TRUE(
      LogHas("node 2: gorswald: node 2 ended: C:\\LORD\\NODE2.DAT NOT FOUND!!!, "
             "Terminating...\n"))
      << bridge->output();
  // A check would find that file missing.
  EXPECT_TRUE(
      LogHas("node 2: gorswald: gorswald --check /CPC:\\GORSWALD /N2 goes through the set-up\n"))
      << bridge->output();
  EXPECT_TRUE(LogHas("player \"Lady Grey\""));
  EXPECT_TRUE(LogHas(": error: C:\\LORD\\NODE2.DAT NOT FOUND!!!, Terminating...\n"))
      << bridge->output();
  EXPECT_EQ(bridge->output().find(": quit\n"), std::string::npos) << bridge->output();
}

// The doors gorsbridge runs now, by their process numbers.
std::vector<pid_t> DoorsOf(pid_t bridge) {
  std::ifstream list("/proc/" + std::to_string(bridge) + "/task/" + std::to_string(bridge) +
                     "/children");
  std::vector<pid_t> doors;
  for (pid_t door; list >> door;) doors.push_back(door);
  return doors;
}

// The process has its handler of SIGHUP in place (it has started, and not yet ended).
bool CatchesHangUps(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & 1) != 0;
  }
  return false;
}

// A hang-up signal while the door still shows its banner, before it has read the tail's
// node: a hang-up, which names its node, and no word of a check that explains nothing.
TEST_F(BridgeTest, AHangUpDuringStartUpIsLoggedAsAHangUp) {
  StartBridge();
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(relay::Code::kPort)) << bridge->output();
  const std::vector<pid_t> doors = DoorsOf(bridge->pid());
  ASSERT_EQ(doors.size(), 1u);
  ASSERT_TRUE(PollUntil([&] { return CatchesHangUps(doors[0]); }, 10));
  kill(doors[0], SIGHUP);
  ASSERT_TRUE(relay->WaitFrame(relay::Code::kEnded, 10)) << bridge->output();
  EXPECT_TRUE(
      LogHas("node 1: gorswald: node 1 ended: Caller hung up during start-up!!, Terminating...\n"))
      << bridge->output();
  EXPECT_TRUE(LogHas(": carrier: Caller hung up during start-up!!, Terminating...\n"))
      << bridge->output();
  EXPECT_EQ(bridge->output().find("--check"), std::string::npos) << bridge->output();
}

// A caller who hangs up after choosing Quit, during the farewell's pause, quit; one who
// hangs up at the question before it lost the line.
struct HangUpCase {
  const char* name;
  bool answered;  // Y to "Really quit!?" before the hang-up
  std::string logged;
};

class HangUpAtTheEndTest : public BridgeTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpAtTheEndTest, IsAQuitOnceTheCallerChoseIt) {
  StartBridge();
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  Press(*relay, "q", "Really quit!?");
  if (GetParam().answered) Press(*relay, "y", "Have Fun!  ;)");
  relay->SendFrame(relay::Code::kCarrierLost);
  ASSERT_TRUE(relay->WaitFrame(relay::Code::kEnded, 10)) << bridge->output();
  EXPECT_TRUE(LogHas(GetParam().logged)) << bridge->output();
  EXPECT_EQ(bridge->output().find(GetParam().answered ? ": carrier: " : ": quit\n"),
            std::string::npos)
      << bridge->output();
}

INSTANTIATE_TEST_SUITE_P(Ends, HangUpAtTheEndTest,
                         ::testing::Values(HangUpCase{"during the farewell", true, ": quit\n"},
                                           HangUpCase{"at the question", false,
                                                      ": carrier: the caller hung up\n"}),
                         ByName());

// A relay that connects and hangs up at once, again and again: each visit ends before the
// module's first screen, and VORNIK.ERR counts the repeats on one line.
TEST_F(BridgeTest, CallersWhoHangUpAtOnceAddOneCountedLineToTheErrorLog) {
  StartBridge();
  for (int call = 0; call < 4; ++call) {
    auto relay = Connect();
    relay->SendHello(InstalledTail(1));
    relay->SendFrame(relay::Code::kCarrierLost);
    ASSERT_TRUE(relay->WaitFrame(relay::Code::kEnded, 15)) << bridge->output();
  }
  const std::string log =
      ReadTextFile(lord.igmDir + "/VORNIK.ERR") + ReadTextFile(lord.lordDir + "/VORNIK.ERR");
  const std::regex folded(R"(\d\d-\d\d-\d{4}-\d\d:\d\d:\d\dCarrier Lost!!, Terminating\.\.\.\r\n)"
                          R"(\d\d-\d\d-\d{4}-\d\d:\d\d:\d\d\.\.\.and 3 more like it\r\n)");
  EXPECT_TRUE(std::regex_match(log, folded)) << log;
}

}  // namespace
