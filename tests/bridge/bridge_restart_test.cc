// ctest label: processes
// A relay that gave up on its visit (its host frozen past its 4 s of silence) while the
// emulator kept the connection up: LORD starts it again and its hello comes on the
// connection that still holds the lost visit, or on another while that visit's door saves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "kit/state/door_session.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/param_names.h"
#include "tests/support/poll_until.h"

namespace {

using relay::Code;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration span) { return std::chrono::duration<double>(span).count(); }

std::string EveryByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::vector<Code> Codes(const FakeRelay& relay) {
  std::vector<Code> codes;
  for (const FakeRelay::Received& r : relay.frames) codes.push_back(r.frame.code);
  return codes;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

TEST_F(BridgeTest, ANewRunOfTheRelayOnTheLostVisitsConnectionSavesThatVisitAndPlaysOn) {
  StartBridge();
  const std::vector<PlayerRecord> before = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  BuyLicence(*relay);
  relay->ReadFor(0.5);
  const size_t lostVisitData = relay->data.size();

  // LORD wrote the next caller's drop file and started the relay again.
  WriteCallerInfo(1, 1);
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrames(2)) << bridge->output();
  ASSERT_EQ(relay->frames[1].frame.code, Code::kPort)
      << "the lost visit's end reached the new relay";
  // The lost visit's door saved as for a hang-up before the new one started.
  EXPECT_EQ(Saved(0).gold, before[0].gold - 25);
  EXPECT_EQ(Saved(0).experience, before[0].experience + 250);
  EXPECT_NE(ReadTextFile(lord.igmDir + "/VORNIK.ERR").find("Carrier Lost!!, Terminating..."),
            std::string::npos);
  EXPECT_TRUE(LogHas("gorsbridge: node 1, player \"" + TrimRight(before[0].playerName) +
                     "\", from 127.0.0.1:"))
      << bridge->output();
  EXPECT_TRUE(LogHas(": carrier: the relay started again\n")) << bridge->output();
  EXPECT_EQ(relay->frames[1].dataBefore, lostVisitData) << "the lost visit's bytes went on";

  // The relay repeats its hello until it hears the port: the repeat starts nothing.
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay, lostVisitData);
  Press(*relay, "q", "Really quit!?");
  Press(*relay, "y", "Have Fun!  ;)");
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded, 15)) << bridge->output();
  EXPECT_TRUE(relay->StaysQuiet());
  EXPECT_EQ(Codes(*relay), (std::vector<Code>{Code::kPort, Code::kPort, Code::kEnded}));
  EXPECT_FALSE(relay->errors);
  EXPECT_TRUE(LogHas("gorsbridge: node 1, player \"" + TrimRight(before[1].playerName) +
                     "\", from 127.0.0.1:"))
      << bridge->output();
  EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
  EXPECT_EQ(Saved(1).gold, before[1].gold);
}

class EchoDoorRestartTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    report = dir.path() + "/door-report";
    setenv("ECHO_DOOR_REPORT", report.c_str(), 1);
  }
  void TearDown() override {
    BridgeTest::TearDown();
    unsetenv("ECHO_DOOR_SAVE_MS");
  }
  size_t DoorEnds(const std::string& how) const {
    if (!std::filesystem::exists(report)) return 0;
    return Count(ReadTextFile(report), "ended=" + how + "\n");
  }
  // The echoing door's visit from its port frame (frame number `frame`) on: its greeting,
  // then a quit, the end, and the connection kept for the relay's next run.
  void PlayToTheEnd(FakeRelay& relay, size_t frame) {
    ASSERT_GT(relay.frames.size(), frame);
    ASSERT_EQ(relay.frames[frame].frame.code, Code::kPort);
    const size_t from = relay.frames[frame].dataBefore;
    ASSERT_TRUE(relay.WaitData(EveryByteValue(), 10, from)) << bridge->output();
    EXPECT_EQ(relay.data.substr(from, 256), EveryByteValue());
    relay.SendData("QUIT!");
    ASSERT_TRUE(relay.WaitFrame(Code::kEnded)) << bridge->output();
    EXPECT_TRUE(relay.StaysQuiet());
    EXPECT_FALSE(relay.errors);
  }

  std::string report;
};

// Whether a hello during a visit is the relay's repeat or a new run: the relay repeats it
// every 500 ms for at most 5 s, and only until the port frame has reached it.
struct SecondHelloCase {
  const char* name;
  std::string after;  // what the relay sends after the port frame, before the hello
  double wait;        // seconds between that and the hello
  bool newRun;
};

class SecondHelloTest : public EchoDoorRestartTest,
                        public ::testing::WithParamInterface<SecondHelloCase> {};

TEST_P(SecondHelloTest, IsARepeatOrANewRunOfTheRelay) {
  const SecondHelloCase& c = GetParam();
  StartBridge(ECHO_DOOR_BINARY);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(relay->WaitData(EveryByteValue()));
  relay->SendRaw(c.after);
  relay->ReadFor(c.wait);
  relay->SendHello(InstalledTail(1));
  if (c.newRun) {
    ASSERT_TRUE(relay->WaitFrames(2)) << bridge->output();
    PlayToTheEnd(*relay, 1);
    EXPECT_EQ(Codes(*relay), (std::vector<Code>{Code::kPort, Code::kPort, Code::kEnded}));
    EXPECT_TRUE(LogHas(": carrier: the relay started again\n")) << bridge->output();
    EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
    EXPECT_EQ(DoorEnds("hang-up"), 1u);
  } else {
    PlayToTheEnd(*relay, 0);
    EXPECT_EQ(Codes(*relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
    EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
    EXPECT_EQ(bridge->output().find("started again"), std::string::npos) << bridge->output();
    EXPECT_EQ(DoorEnds("hang-up"), 0u);
  }
  EXPECT_EQ(DoorEnds("quit"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Hellos, SecondHelloTest,
                         ::testing::Values(SecondHelloCase{"RepeatedAtOnce", "", 0, false},
                                           SecondHelloCase{"AfterTheCallerTyped", "x", 0.3, true},
                                           SecondHelloCase{"AfterAStop",
                                                           relay::Control(Code::kStop), 0.3, true}),
                         ByName());

// The lost visit's door takes a while to save: the new relay's hello waits for it, while
// the relay still says hello, on the lost visit's connection or another one. (A door too slow
// for that: RestartTest and OtherConnectionTest, on a clock of their own.)
struct SavingDoorCase {
  const char* name;
  int saveMilliseconds;
  bool sameConnection;
};

class SavingDoorTest : public EchoDoorRestartTest,
                       public ::testing::WithParamInterface<SavingDoorCase> {};

TEST_P(SavingDoorTest, TheNewHelloIsServedOnceTheOldDoorHasExited) {
  const SavingDoorCase& c = GetParam();
  setenv("ECHO_DOOR_SAVE_MS", std::to_string(c.saveMilliseconds).c_str(), 1);
  StartBridge(ECHO_DOOR_BINARY);
  auto lost = Connect();
  lost->SendHello(InstalledTail(1));
  ASSERT_TRUE(lost->WaitFrame(Code::kPort)) << bridge->output();
  ASSERT_TRUE(lost->WaitData(EveryByteValue()));
  lost->SendData("typed");
  ASSERT_TRUE(lost->WaitData("typed"));

  std::unique_ptr<FakeRelay> separate;
  if (!c.sameConnection) {
    // The emulator dropped the lost visit's connection; the next run dials anew.
    lost->Drop();
    ASSERT_TRUE(PollUntil([&] { return Count(ReadTextFile(report), "saving\n") == 1; }, 10));
    separate = Connect();
  }
  FakeRelay& next = c.sameConnection ? *lost : *separate;
  const size_t frames = next.frames.size();
  const Clock::time_point hello = Clock::now();
  next.SendHello(InstalledTail(1));
  ASSERT_TRUE(next.WaitFrames(frames + 1)) << bridge->output();
  const double waited = Seconds(next.frames[frames].at - hello);
  EXPECT_GT(waited, c.saveMilliseconds / 1000.0 - 0.2) << "served before the old door ended";
  EXPECT_LT(waited, c.saveMilliseconds / 1000.0 + 1);
  PlayToTheEnd(next, frames);
  EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
  EXPECT_TRUE(LogHas(c.sameConnection ? ": carrier: the relay started again\n"
                                      : ": carrier: the connection went down\n"))
      << bridge->output();
  EXPECT_TRUE(PollUntil([&] { return DoorEnds("hang-up") == 1; }, 10));
  EXPECT_EQ(bridge->output().find("already in a visit"), std::string::npos) << bridge->output();
}

INSTANTIATE_TEST_SUITE_P(
    Doors, SavingDoorTest,
    ::testing::Values(SavingDoorCase{"SameConnectionDoorSavesASecond", 1500, true},
                      SavingDoorCase{"AnotherConnectionDoorSavesASecond", 1500, false}),
    ByName());

}  // namespace
