// ctest label: processes
// gorsbridge --connect: it dials emulators whose bridge port listens (DOSBox 0.74 dials out
// only once a session), one visit per connection, and dials again after each; and the
// keep-alives by which the relay tells a host gone from a quiet one.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"

namespace {

using relay::Code;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

class EchoDoorDialTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    setenv("ECHO_DOOR_REPORT", (dir.path() + "/door-report").c_str(), 1);
  }
  // A whole visit of the echoing door on this connection: the port frame, the echo, the
  // end, and the host closing a connection it dialled, or keeping one it accepted.
  void Visit(FakeRelay& relay, int node, bool accepted = false) {
    relay.SendHello(InstalledTail(node));
    ASSERT_TRUE(relay.WaitFrame(Code::kPort)) << bridge->output();
    relay.SendData("QUIT!");
    ASSERT_TRUE(relay.WaitFrame(Code::kEnded)) << bridge->output();
    EXPECT_NE(relay.DataBefore(Code::kEnded).find("QUIT!"), std::string::npos);
    EXPECT_TRUE(accepted ? relay.StaysQuiet() : relay.WaitClosed());
    EXPECT_FALSE(relay.errors);
  }
};

TEST_F(EchoDoorDialTest, DialsUntilTheEmulatorListensAndAgainAfterEveryVisit) {
  ListeningPort emulator(ListeningPort::Later{});
  const int port = emulator.port();
  const std::string name = "127.0.0.1:" + std::to_string(port);
  StartDialling({port}, ECHO_DOOR_BINARY);
  EXPECT_NE(bridge->output().find("gorsbridge: dialling " + name + ", drives C="),
            std::string::npos)
      << bridge->output();
  ASSERT_TRUE(LogHas("gorsbridge: waiting for the emulator at " + name + " (Connection refused)\n"))
      << bridge->output();

  emulator.Listen();
  const Clock::time_point listening = Clock::now();
  std::unique_ptr<FakeRelay> first = emulator.Accept(5);
  ASSERT_NE(first, nullptr) << "not dialled again";
  // The relay says hello for 5 s: the back-off stays well under that.
  EXPECT_LT(Seconds(Clock::now() - listening), 1.5);
  EXPECT_TRUE(LogHas("gorsbridge: reached the emulator at " + name + "\n")) << bridge->output();
  // LORD may start the relay long after: a connection it dialled waits for the hello, and
  // what came before the hello (the emulator's port was mid-way through one) is let be.
  first->ReadFor(6);
  EXPECT_FALSE(first->closed);
  first->SendRaw("/N1");
  Visit(*first, 1);
  ASSERT_TRUE(LogHas(", from " + name + ", ")) << bridge->output();

  // The next visit's connection is made as soon as the last one has closed.
  const Clock::time_point closed = Clock::now();
  std::unique_ptr<FakeRelay> second = emulator.Accept(5);
  ASSERT_NE(second, nullptr) << bridge->output();
  EXPECT_LT(Seconds(Clock::now() - closed), 1.0);
  Visit(*second, 1);
  std::unique_ptr<FakeRelay> third = emulator.Accept(5);
  ASSERT_NE(third, nullptr);

  // Stopping closes the connection that waits for a hello and ends the program.
  kill(bridge->pid(), SIGTERM);
  EXPECT_TRUE(third->WaitClosed(5));
  ProgramRun run = bridge->Finish(5);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Count(run.output, ", from " + name + ", "), 2u) << run.output;
  EXPECT_EQ(Count(run.output, ": quit\n"), 2u) << run.output;
  // Waited for once, at the start: its port taking the next connection is no news.
  EXPECT_EQ(Count(run.output, "gorsbridge: waiting for "), 1u) << run.output;
  EXPECT_EQ(Count(run.output, "gorsbridge: reached "), 1u) << run.output;
  // An emulator's connection that comes and goes before a hello is not a refused visit.
  EXPECT_EQ(run.output.find(": refused: "), std::string::npos) << run.output;
}

TEST_F(EchoDoorDialTest, EachDialledEmulatorIsANodeOfItsOwnAndListeningGoesOnBeside) {
  WriteCallerInfo(2, 1);
  ListeningPort one;
  ListeningPort two;
  bridge = std::make_unique<SpawnedProgram>(std::vector<std::string>{
      GORSBRIDGE_BINARY, "--port", "0", "--connect", "127.0.0.1:" + std::to_string(one.port()),
      "--connect", "localhost:" + std::to_string(two.port()), "--drive", "C=" + drive, "--door",
      ECHO_DOOR_BINARY});
  ASSERT_TRUE(bridge->ReadUntil(", drives ", 10)) << bridge->output();
  EXPECT_NE(bridge->output().find(" port "), std::string::npos);
  EXPECT_NE(
      bridge->output().find(", dialling 127.0.0.1:" + std::to_string(one.port()) +
                            ", dialling localhost:" + std::to_string(two.port()) + ", drives "),
      std::string::npos)
      << bridge->output();
  port = std::stoi(bridge->output().substr(bridge->output().find(" port ") + 6));

  std::unique_ptr<FakeRelay> first = one.Accept();
  std::unique_ptr<FakeRelay> second = two.Accept();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->SendHello(InstalledTail(1));
  second->SendHello(InstalledTail(2));
  ASSERT_TRUE(first->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(second->WaitFrame(Code::kPort)) << bridge->output();
  // A third node through the listening port, all three at once.
  WriteCallerInfo(3, 2);
  auto third = Connect();
  Visit(*third, 3, true);
  for (FakeRelay* relay : {first.get(), second.get()}) {
    relay->SendData("QUIT!");
    ASSERT_TRUE(relay->WaitFrame(Code::kEnded)) << bridge->output();
  }
  for (int node : {1, 2, 3})
    EXPECT_TRUE(LogHas("gorsbridge: node " + std::to_string(node) + ", ")) << bridge->output();
}

// Measured in DOSBox 0.74: after its first disconnect a nullmodem port shows its status
// lines low for good, so the relay knows the host is there only by what it hears.
TEST_F(EchoDoorDialTest, KeepAlivesComeFromThePortFrameToTheEndAlsoWhileStopped) {
  StartBridge(ECHO_DOOR_BINARY);
  auto relay = Connect();
  relay->ReadFor(1.5);
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort));
  relay->ReadFor(3);
  relay->SendFrame(Code::kStop);
  relay->ReadFor(0.5);
  const size_t heldFrom = relay->data.size();
  relay->SendData("held");
  relay->ReadFor(3);
  EXPECT_EQ(relay->data.size(), heldFrom) << "data while stopped";
  relay->SendFrame(Code::kGo);
  relay->SendData("QUIT!");
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded));
  EXPECT_TRUE(relay->StaysQuiet(2));
  EXPECT_NE(relay->DataBefore(Code::kEnded).find("heldQUIT!"), std::string::npos);

  // From P to E the host is never silent for 2 s: K comes with P, then fills every quiet
  // second.
  ASSERT_EQ(relay->frames.size(), 2u);
  ASSERT_EQ(relay->frames[0].frame.code, Code::kPort);
  ASSERT_GE(relay->keepAlives.size(), 6u);
  EXPECT_EQ(relay->keepAlives[0].framesBefore, 1u) << "a keep-alive before the port frame";
  EXPECT_EQ(relay->keepAlives[0].dataBefore, 0u) << "the first keep-alive not with the port";
  Clock::time_point last = relay->keepAlives[0].at;
  for (const FakeRelay::Received& k :
       std::vector(relay->keepAlives.begin() + 1, relay->keepAlives.end())) {
    EXPECT_LT(Seconds(k.at - last), 2.0);
    EXPECT_GT(Seconds(k.at - last), 0.5) << "keep-alives closer than needed";
    EXPECT_EQ(k.framesBefore, 1u) << "a keep-alive after the end";
    last = k.at;
  }
  EXPECT_FALSE(relay->errors);
}

}  // namespace
