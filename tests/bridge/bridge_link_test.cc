// ctest label: processes
// gorsbridge's relaying and refusals, with a stand-in door that echoes and reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "kit/state/door_session.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/bridge/relay_side.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"

namespace {

using relay::Code;

std::string EveryByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

class EchoDoorTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    report = dir.path() + "/door-report";
    setenv("ECHO_DOOR_REPORT", report.c_str(), 1);
    StartBridge(ECHO_DOOR_BINARY);
  }
  std::vector<std::string> Report() const {
    return std::filesystem::exists(report) ? ReadLines(report) : std::vector<std::string>{};
  }
  bool Reported(const std::string& line) const {
    std::vector<std::string> lines = Report();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  std::string report;
};

TEST_F(EchoDoorTest, EveryByteValuePassesBothWaysAndTheEndFollowsTheDoorsExit) {
  auto relay = Connect();
  // The relay repeats its hello until the answer comes; the repeats start nothing.
  relay->SendHello(InstalledTail(1));
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(relay->WaitData(EveryByteValue())) << bridge->output();
  relay->SendHello(InstalledTail(1));
  const std::string sent = EveryByteValue() + EveryByteValue() + "\x10\x10\x10" + "QUIT!";
  relay->SendData(sent);
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
  // The door noted its quit just before it exited, after echoing everything.
  EXPECT_TRUE(Reported("ended=quit"));
  EXPECT_EQ(relay->DataBefore(Code::kEnded), EveryByteValue() + sent);
  EXPECT_TRUE(relay->StaysQuiet());
  EXPECT_FALSE(relay->errors);
  EXPECT_EQ(relay->frames.size(), 2u);
  std::vector<std::string> lines = Report();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("cwd=", 0) == 0; }),
            1);
  EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
}

TEST_F(EchoDoorTest, TheDoorGetsTheDrivesTheRelayLinkAndTheTailsWords) {
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort));
  ASSERT_TRUE(PollUntil([&] { return Reported("arg=/N1"); }, 10)) << bridge->output();
  EXPECT_EQ(Report(), (std::vector<std::string>{"cwd=" + lord.lordDir, "GORSWALD_DRIVES=C=" + drive,
                                                "GORSWALD_LINK=relay", "stdin=socket",
                                                "arg=/CPC:\\GORSWALD", "arg=/N1"}));
  relay->SendData("QUIT!");
  EXPECT_TRUE(relay->WaitFrame(Code::kEnded));
}

TEST_F(EchoDoorTest, ATailWithShellMetacharactersReachesTheDoorAsPlainWords) {
  // Within the 127 bytes of a DOS command tail.
  const std::vector<std::string> tricks = {";touch${IFS}pw1",   "`touch${IFS}pw2`",
                                           "$(touch${IFS}pw3)", "|touch${IFS}pw4",
                                           "&&touch${IFS}pw5",  ">pw6",
                                           "'q'\"d\"\\b",       "*"};
  std::string tail = InstalledTail(1);
  for (const std::string& trick : tricks) tail += " " + trick;
  ASSERT_LE(tail.size(), relay::kTailLimit);
  auto relay = Connect();
  relay->SendHello(tail);
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(PollUntil([&] { return Reported("arg=*"); }, 10)) << bridge->output();
  for (const std::string& trick : tricks) EXPECT_TRUE(Reported("arg=" + trick)) << trick;
  relay->SendData("QUIT!");
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("pw", 0), 0u) << entry.path();
  EXPECT_FALSE(std::filesystem::exists("pw6"));
}

// The relay's "stop" holds the door's bytes, and the end after them, until "go".
TEST_F(EchoDoorTest, StopHoldsTheDoorsBytesAndTheEndUntilGo) {
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitData(EveryByteValue()));
  relay->SendFrame(Code::kStop);
  relay->SendData("held back QUIT!");
  ASSERT_TRUE(PollUntil([&] { return Reported("ended=quit"); }, 10));
  EXPECT_FALSE(relay->WaitFrame(Code::kEnded, 1));
  EXPECT_EQ(relay->data, EveryByteValue());
  relay->SendFrame(Code::kGo);
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded));
  EXPECT_EQ(relay->DataBefore(Code::kEnded), EveryByteValue() + "held back QUIT!");
}

TEST_F(EchoDoorTest, ASecondVisitOnABusyNodeIsRefusedAndTheFirstPlaysOn) {
  auto first = Connect();
  first->SendHello(InstalledTail(1));
  ASSERT_TRUE(first->WaitFrame(Code::kPort));
  auto second = Connect();
  second->SendHello(InstalledTail(1));
  ASSERT_TRUE(second->WaitFrame(Code::kRefused)) << bridge->output();
  EXPECT_EQ(second->Frame(Code::kRefused)->bytes.substr(1),
            "Gorsewald is not available: node 1 is already in a visit.");
  EXPECT_TRUE(second->StaysQuiet());
  EXPECT_TRUE(LogHas("gorsbridge: node 1, player \"Bob\", from 127.0.0.1:"));
  EXPECT_TRUE(LogHas("refused: Gorsewald is not available: node 1 is already in a visit.\n"));

  first->SendData("still here");
  EXPECT_TRUE(first->WaitData("still here"));
  first->SendData("QUIT!");
  ASSERT_TRUE(first->WaitFrame(Code::kEnded));
  // The node is free again once its door has ended.
  auto third = Connect();
  third->SendHello(InstalledTail(1));
  EXPECT_TRUE(third->WaitFrame(Code::kPort)) << bridge->output();
}

// The door's program is run after the bridge has moved on: one that cannot be run is still
// told to the relay as a refusal, and the node is free for the relay's next run.
TEST_F(BridgeTest, ADoorThatCannotBeRunIsARefusalAndLeavesTheNodeFree) {
  const std::string door = dir.path() + "/door";
  std::filesystem::copy_file(ECHO_DOOR_BINARY, door);
  StartBridge(door);
  std::filesystem::permissions(door, std::filesystem::perms::owner_read);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kRefused)) << bridge->output();
  EXPECT_EQ(relay->Frame(Code::kRefused)->bytes.substr(1),
            "Gorsewald is not available: the host could not start it.");
  EXPECT_TRUE(LogHas(": error: cannot run " + door + " in " + lord.lordDir)) << bridge->output();
  std::filesystem::permissions(door, std::filesystem::perms::owner_all);
  usleep(600000);  // past the relay's repeats
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  relay->SendData("QUIT!");
  EXPECT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
}

// A board whose nodes all dial at once while the bridge is busy: the kernel holds every
// connection for it (none waits for its own kernel to try again), and each is served.
TEST_F(EchoDoorTest, NinetyNineRelaysThatDialWhileTheBridgeIsBusyAreAllHeldAndServed) {
  constexpr int kNodes = 99;
  for (int node = 2; node <= kNodes; ++node) WriteCallerInfo(node, node % 2);
  kill(bridge->pid(), SIGSTOP);
  std::vector<int> dialling;
  for (int i = 0; i < kNodes; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Loopback(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    dialling.push_back(fd);
  }
  // The handshake is the kernel's, whether the bridge runs or not; a dropped first try
  // would leave the socket trying again.
  usleep(300000);
  int held = 0;
  for (int fd : dialling) {
    pollfd ready = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    held += poll(&ready, 1, 0) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
            error == 0;
  }
  kill(bridge->pid(), SIGCONT);
  EXPECT_EQ(held, kNodes);
  std::vector<std::unique_ptr<FakeRelay>> relays;
  for (int i = 0; i < kNodes; ++i) {
    fcntl(dialling[i], F_SETFL, fcntl(dialling[i], F_GETFL) & ~O_NONBLOCK);
    relays.push_back(std::make_unique<FakeRelay>(FakeRelay::Accepted{dialling[i]}));
    relays.back()->SendHello(InstalledTail(i + 1));
  }
  for (auto& relay : relays) EXPECT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  for (auto& relay : relays) relay->SendData("QUIT!");
  for (auto& relay : relays) EXPECT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
}

struct PortCase {
  const char* name;
  int comPort;           // INFO.<node> line 9
  std::string driver;    // line 12
  std::string nodeFile;  // NODE<node>.DAT; "-" for none
  std::string body;      // the P frame's body
};

class PortFrameTest : public EchoDoorTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortFrameTest, TellsTheRelayWhatTheDropFilesSay) {
  const PortCase& c = GetParam();
  WriteCallerInfo(2, 1, c.comPort, c.driver);
  const std::string nodePath = lord.lordDir + "/NODE2.DAT";
  if (c.nodeFile == "-")
    std::filesystem::remove(nodePath);
  else
    WriteTextFile(nodePath, c.nodeFile);
  auto relay = Connect();
  relay->SendHello(InstalledTail(2));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  EXPECT_EQ(relay->Frame(Code::kPort)->bytes, c.body);
  relay->SendData("QUIT!");
  EXPECT_TRUE(relay->WaitFrame(Code::kEnded));
  EXPECT_TRUE(LogHas("node 2, player \"Lady Grey\""));
}

INSTANTIATE_TEST_SUITE_P(
    DropFiles, PortFrameTest,
    ::testing::Values(PortCase{"Com1ThroughFossil", 1, "FOSSIL", "NODE 2\r\nPORT 4\r\n",
                               std::string("\x01\x01\x00\x04", 4)},
                      PortCase{"Com2Direct", 2, "", "PORT 3\r\n",
                               std::string("\x00\x02\x00\x03", 4)},
                      PortCase{"UartBaseAddress", 0x2E8, "DIRECT", "PORT 5\r\nPORT 7\r\n",
                               std::string("\x00\xe8\x02\x07", 4)},
                      PortCase{"PortLineWithoutDigit", 3, "fossil", "PORT X\r\n",
                               std::string("\x01\x03\x00\x00", 4)},
                      PortCase{"NoNodeFile", 4, "FOSSIL", "-", std::string("\x01\x04\x00\x00", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  std::string hello;  // raw bytes the relay sends; "{tail N}" is replaced by the real tail
  std::string line;   // after "Gorsewald is not available: "; "{lord}" is VORNIK.DAT's LORD
};

class RefusalTest : public EchoDoorTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, SaysWhyLogsItAndWritesNothing) {
  WriteCallerInfo(3, 0, 0);  // a local session on node 3
  const std::map<std::string, std::string> before = DriveContents();
  std::string hello = GetParam().hello;
  if (size_t at = hello.find("{tail "); at != std::string::npos)
    hello.replace(at, 8, relay::Hello(InstalledTail(hello[at + 6] - '0')));
  auto relay = Connect();
  relay->SendRaw(hello);
  ASSERT_TRUE(relay->WaitFrame(Code::kRefused)) << bridge->output();
  std::string line = "Gorsewald is not available: " + GetParam().line;
  // VORNIK.DAT holds LORD's directory as GORSINST keeps it: upper-cased, a final backslash.
  if (size_t at = line.find("{lord}"); at != std::string::npos) line.replace(at, 6, "C:\\LORD\\");
  EXPECT_EQ(relay->Frame(Code::kRefused)->bytes.substr(1), line);
  EXPECT_TRUE(relay->StaysQuiet());
  EXPECT_TRUE(LogHas(", from 127.0.0.1:")) << bridge->output();
  EXPECT_TRUE(LogHas(": refused: " + line + "\n")) << bridge->output();
  EXPECT_EQ(relay->frames.size(), 1u);
  EXPECT_EQ(relay->data, "");
  EXPECT_FALSE(std::filesystem::exists(report)) << "a door was started";
  EXPECT_EQ(DriveContents(), before);
}

std::string Dle(const std::string& rest) { return "\x10" + rest; }

INSTANTIATE_TEST_SUITE_P(
    Hellos, RefusalTest,
    ::testing::Values(RefusalCase{"NoModuleDirectory", relay::Hello(" /N1"),
                                  "its command line has no /CP<directory>."},
                      RefusalCase{"NoNode", relay::Hello(" /CPC:\\GORSWALD"),
                                  "its command line has no /N<node>."},
                      RefusalCase{"NodeWithoutNumber", relay::Hello(" /CPC:\\GORSWALD /NX"),
                                  "its command line has no /N<node>."},
                      RefusalCase{"UnmappedDrive", relay::Hello(" /CPE:\\GORSWALD /N1"),
                                  "drive E: is not shared with the host."},
                      RefusalCase{"AboveTheDrive", relay::Hello(" /CPC:\\..\\..\\GORSWALD /N1"),
                                  "C:\\..\\..\\GORSWALD is outside drive C:."},
                      RefusalCase{"NoDriveLetter", relay::Hello(" /CP\\GORSWALD /N1"),
                                  "\\GORSWALD names no drive letter."},
                      RefusalCase{"NoConfiguration", relay::Hello(" /CPC:\\LORD /N1"),
                                  "C:\\LORD\\VORNIK.DAT is not there."},
                      RefusalCase{"NoDropFile", "{tail 5}", "{lord}INFO.5 is not there."},
                      RefusalCase{"LocalSession", "{tail 3}",
                                  "a local session cannot be played through the host."},
                      RefusalCase{"ControlCharacterInTail", relay::Hello(" /CPC:\\GORSWALD /N1\r"),
                                  "its command line is not text."}),
    [](const auto& info) { return std::string(info.param.name); });

// A connection the emulator made is all a relay has until the emulator restarts: a broken
// frame on it, wherever it comes, is logged once, what follows is dropped up to the next
// hello, and that hello is served.
struct BadFrameCase {
  const char* name;
  std::string before;  // "hello": a visit first; "quit": a visit that ended first
  std::string bad;     // the relay's bytes
  bool refused;        // a hello of its own, refused as not understood
  std::string logged;  // after the visit's times
};

class BadFrameTest : public EchoDoorTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrameTest, CostsTheBytesUpToTheNextHelloWhichIsServed) {
  const BadFrameCase& c = GetParam();
  auto relay = Connect();
  if (!c.before.empty()) {
    relay->SendHello(InstalledTail(1));
    ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
    ASSERT_TRUE(relay->WaitData(EveryByteValue())) << bridge->output();
  }
  if (c.before == "quit") {
    relay->SendData("QUIT!");
    ASSERT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
  }
  // A broken frame with the rest of a visit's keys behind it.
  relay->SendRaw(c.bad + relay::EncodeData("QUIT!") + relay::Control(Code::kCarrierLost));
  if (c.refused) {
    ASSERT_TRUE(relay->WaitFrame(Code::kRefused)) << bridge->output();
    EXPECT_EQ(relay->Frame(Code::kRefused)->bytes.substr(1),
              "Gorsewald is not available: the host did not understand the relay.");
    usleep(600000);  // past the repeats the relay sent before the refusal reached it
  }
  if (c.before == "hello") {
    ASSERT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
  }
  const size_t framesBefore = relay->frames.size();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrames(framesBefore + 1)) << bridge->output();
  EXPECT_EQ(relay->frames.back().frame.code, Code::kPort) << bridge->output();
  relay->SendData("QUIT!");
  ASSERT_TRUE(relay->WaitFrames(framesBefore + 2)) << bridge->output();
  EXPECT_EQ(relay->frames.back().frame.code, Code::kEnded);
  ASSERT_TRUE(LogHas(": " + c.logged)) << bridge->output();
  const std::string log = bridge->output();
  EXPECT_EQ(log.find(c.logged), log.rfind(c.logged)) << "logged more than once: " << log;
  EXPECT_EQ(log.find("closed before a hello"), std::string::npos) << log;
  EXPECT_FALSE(relay->errors);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(
        BadFrameCase{"DataBeforeTheFirstHello", "", "ATZ\r", false,
                     "error: protocol error before a hello: data \"ATZ\\x0D"},
        BadFrameCase{"CarrierBeforeTheFirstHello", "", Dle("C"), false,
                     "error: protocol error before a hello: frame C"},
        BadFrameCase{"HostsFrameBeforeTheFirstHello", "", Dle("K"), false,
                     "error: protocol error before a hello: frame K"},
        BadFrameCase{"UnknownCodeBeforeTheFirstHello", "", Dle("Z"), false,
                     "error: protocol error before a hello: unknown control code 90"},
        BadFrameCase{"HelloOfAnotherVersion", "", Dle("H\x02\x01x"), true,
                     "refused: protocol error: hello of version 2"},
        BadFrameCase{"TailLongerThanTheFrame", "", Dle("H\x01\xc8") + std::string(200, 'x'), true,
                     "refused: protocol error: hello with a tail of 200 bytes"},
        BadFrameCase{"UnknownCodeMidVisit", "hello", Dle("Z"), false,
                     "error: protocol error: unknown control code 90 (door exit code 0)"},
        BadFrameCase{"HostsFrameMidVisit", "hello", Dle("E"), false,
                     "error: protocol error: frame E (door exit code 0)"},
        BadFrameCase{"BytesAfterTheEndFrame", "quit", Dle("Z"), false,
                     "error: protocol error before a hello: unknown control code 90"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
