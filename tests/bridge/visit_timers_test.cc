// ctest label: quick
// What a visit does as time passes, on a clock of the test's own: keep-alives from the port
// frame to the end, the ladder of signals for a door that does not exit after its hang-up,
// the end held behind S, the linger after the last frame, and the host stopping.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bridge/clocked_bridge.h"
#include "tests/support/param_names.h"

namespace {

using relay::Code;

class KeepAliveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    relay = bridge.Connect();
    bridge.RunUntil(0.1);
    bridge.Hello(relay, 1);
  }
  const std::vector<double>& keepAlives() { return bridge.relays[relay].keepAlives; }
  // Between `from` and `to` the relay never hears nothing for more than 1.25 s, and each
  // keep-alive comes, on a quarter second, 1 to 1.25 s after whatever the host last sent
  // (the keep-alives themselves or the door's bytes at `sent`).
  void ExpectKeptAlive(double from, double to, const std::vector<double>& sent = {}) {
    std::vector<double> heard = {from};
    for (double at : sent) heard.push_back(at);
    for (double at : keepAlives()) {
      if (at <= from || at > to) continue;
      const double last = *std::max_element(heard.begin(), heard.end());
      EXPECT_GE(at - last, 1.0) << "a keep-alive at " << at;
      EXPECT_LE(at - last, 1.25) << "a keep-alive at " << at;
      EXPECT_EQ(at * 4, static_cast<int>(at * 4)) << "a keep-alive at " << at;
      heard.push_back(at);
    }
    std::sort(heard.begin(), heard.end());
    heard.push_back(to);
    for (size_t i = 1; i < heard.size(); ++i)
      EXPECT_LE(heard[i] - heard[i - 1], 1.25) << "silent from " << heard[i - 1];
  }

  ClockedBridge bridge;
  uint64_t relay = 0;
};

TEST_F(KeepAliveTest, OneComesWithThePortFrameAndFillsEveryQuietSecond) {
  bridge.RunUntil(20);
  ASSERT_FALSE(keepAlives().empty());
  EXPECT_EQ(keepAlives()[0], 0.1);
  EXPECT_EQ(bridge.relays[relay].frames[0].at, 0.1);
  ExpectKeptAlive(0.1, 20);
  EXPECT_GE(keepAlives().size(), 16u);
}

TEST_F(KeepAliveTest, WhatTheDoorSendsPushesTheNextOneBack) {
  std::vector<double> sent;
  for (double at = 1; at < 10; at += 0.7) {
    bridge.RunUntil(at);
    bridge.DoorSays(relay, "x");
    sent.push_back(at);
  }
  bridge.RunUntil(10);
  EXPECT_EQ(keepAlives(), (std::vector<double>{0.1}));
  bridge.RunUntil(20);
  ExpectKeptAlive(1, 20, sent);
}

TEST_F(KeepAliveTest, TheyGoOnWhileTheRelaySaysStopButTheDataWaitsForGo) {
  bridge.RunUntil(2);
  bridge.SendFrame(relay, Code::kStop);
  bridge.DoorSays(relay, "held");
  bridge.RunUntil(8);
  EXPECT_EQ(bridge.relays[relay].data, "");
  ExpectKeptAlive(0.1, 8);
  bridge.SendFrame(relay, Code::kGo);
  EXPECT_EQ(bridge.relays[relay].data, "held");
}

// What a paused relay has not taken is bounded like any slow caller's: past 64 KiB the
// door's link is not read (its line fills, and the door's three-minute rule ends the visit),
// and all of it goes once the relay says G.
TEST_F(KeepAliveTest, ARelayThatSaysStopIsHeldAtMostSixtyFourKibibytes) {
  bridge.SendFrame(relay, Code::kStop);
  const std::string chunk(4096, 'x');
  size_t held = 0;
  while (bridge.visit(relay).WantsDoorBytes() && held < 1024 * 1024) {
    bridge.DoorSays(relay, chunk);
    held += chunk.size();
  }
  EXPECT_LE(held, 64 * 1024 + chunk.size());
  EXPECT_EQ(bridge.relays[relay].data, "");
  bridge.SendFrame(relay, Code::kGo);
  EXPECT_EQ(bridge.relays[relay].data.size(), held);
  EXPECT_TRUE(bridge.visit(relay).WantsDoorBytes());
}

// Bytes the connection has not taken yet are news enough: no keep-alive queues behind them.
TEST_F(KeepAliveTest, NoneWhileTheConnectionHoldsBytesBack) {
  bridge.RunUntil(2);
  bridge.Hold(relay, true);
  const size_t before = keepAlives().size();
  bridge.DoorSays(relay, "waiting");
  bridge.RunUntil(8);
  bridge.Hold(relay, false);
  EXPECT_EQ(bridge.relays[relay].data, "waiting");
  EXPECT_LE(keepAlives().size(), before + 1) << "keep-alives queued while the bytes waited";
  bridge.RunUntil(12);
  ExpectKeptAlive(8, 12);
}

TEST_F(KeepAliveTest, TheyGoOnAfterTheCallerHungUpUntilTheEndAndNoneAfter) {
  bridge.RunUntil(3);
  bridge.SendFrame(relay, Code::kCarrierLost);
  bridge.RunUntil(8);
  ExpectKeptAlive(0.1, 8);
  bridge.DoorExits(relay);
  const size_t atTheEnd = keepAlives().size();
  bridge.RunUntil(20);
  EXPECT_EQ(keepAlives().size(), atTheEnd);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
}

TEST_F(KeepAliveTest, NoneForTheRelayThatStartedAgain) {
  bridge.Data(relay, "typed");
  bridge.RunUntil(5);
  bridge.Hello(relay, 1);
  const size_t before = keepAlives().size();
  bridge.RunUntil(20);
  EXPECT_EQ(keepAlives().size(), before);
}

// A door whose link has ended (here the caller hung up) must save and exit; one that does
// not is sent SIGTERM after 30 s, SIGKILL 10 s later.
struct LadderCase {
  const char* name;
  double exitAfter;  // seconds after the hang-up
  int status;        // as waitpid gives it
  std::vector<int> signals;
  std::string logged;
};

class SignalLadderTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(SignalLadderTest, ADoorThatDoesNotExitAfterItsHangUpIsMadeTo) {
  const LadderCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.RunUntil(2);
  bridge.SendFrame(relay, Code::kCarrierLost);
  EXPECT_EQ(bridge.doors[0].linkClosedAt, 2);
  bridge.RunUntil(2 + c.exitAfter);
  bridge.DoorExits(relay, c.status);
  bridge.RunUntil(100);
  EXPECT_EQ(bridge.doors[0].signals, c.signals);
  const std::vector<double> at = {32, 42};
  EXPECT_EQ(bridge.doors[0].signalledAt,
            std::vector<double>(at.begin(), at.begin() + c.signals.size()));
  EXPECT_EQ(bridge.log, std::vector<std::string>{c.logged});
  // The relay waits 10 s for the end after its C, then goes back to LORD: no end goes after
  // that (it would reach the relay's next run), and the door is told INFO.<node> is LORD's.
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
  EXPECT_EQ(bridge.doors[0].handedBackAt, 11.5);
}

INSTANTIATE_TEST_SUITE_P(
    Doors, SignalLadderTest,
    ::testing::Values(
        LadderCase{"SavesInTime", 29.9, 0, {}, "carrier: the caller hung up"},
        LadderCase{"ExitsOnTerm", 31, SIGTERM, {SIGTERM}, "error: door killed by signal 15"},
        LadderCase{"SavesAfterTerm", 35, 0, {SIGTERM}, "error: door exit code 0"},
        LadderCase{"Killed", 41, SIGKILL, {SIGTERM, SIGKILL}, "error: door killed by signal 9"}),
    ByName());

// The door has ended with bytes the relay holds back with S: the end waits behind them for
// G, at most 30 s, and then goes without them.
struct HeldEndCase {
  const char* name;
  double goAt;  // -1: never
  std::string data;
  double endedAt;
};

class HeldEndTest : public ::testing::TestWithParam<HeldEndCase> {};

TEST_P(HeldEndTest, TheEndWaitsBehindStoppedDataAtMostThirtySeconds) {
  const HeldEndCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.SendFrame(relay, Code::kStop);
  bridge.DoorSays(relay, "Have Fun!");
  bridge.DoorExits(relay);
  if (c.goAt >= 0) {
    bridge.RunUntil(c.goAt);
    bridge.SendFrame(relay, Code::kGo);
  }
  bridge.RunUntil(100);
  ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
  EXPECT_EQ(bridge.relays[relay].frames[1].at, c.endedAt);
  EXPECT_EQ(bridge.relays[relay].data, c.data);
  EXPECT_EQ(bridge.log, (std::vector<std::string>{"quit"}));
}

INSTANTIATE_TEST_SUITE_P(Relays, HeldEndTest,
                         ::testing::Values(HeldEndCase{"GoAfterTenSeconds", 10, "Have Fun!", 10},
                                           HeldEndCase{"NoGo", -1, "", 30}),
                         ByName());

// After the end frame the host reads and drops what the relay still sends, so that closing
// does not reset the connection under the frame: until the relay closes, at most 3 s. The
// relay sees the end of the stream when it says more (a new run's hello on a dialled
// emulator's connection: the emulator then lets it go and is dialled again), else with the
// close. (A connection the emulator made is kept instead: NextRunTest.)
struct LingerCase {
  const char* name;
  double relaySaysAfter;    // -1: nothing
  double relayClosesAfter;  // -1: never
  double shutDownAfter;     // -1: only by the close
  double closedAfter;
};

class LingerTest : public ::testing::TestWithParam<LingerCase> {};

TEST_P(LingerTest, TheConnectionClosesWhenTheRelayDoesOrThreeSecondsAfterTheEnd) {
  const LingerCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect(true);
  bridge.Hello(relay, 1);
  bridge.RunUntil(1);
  bridge.DoorExits(relay);
  if (c.relaySaysAfter >= 0) {
    bridge.RunUntil(1 + c.relaySaysAfter);
    bridge.Hello(relay, 1);
  }
  if (c.relayClosesAfter >= 0) {
    bridge.RunUntil(1 + c.relayClosesAfter);
    bridge.RelayGone(relay);
  }
  bridge.RunUntil(100);
  EXPECT_EQ(bridge.relays[relay].shutDownAt, c.shutDownAfter < 0 ? -1 : 1 + c.shutDownAfter);
  EXPECT_EQ(bridge.relays[relay].closedAt, 1 + c.closedAfter);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
  EXPECT_EQ(bridge.doors.size(), 1u);
  EXPECT_FALSE(bridge.Open(relay));
}

INSTANTIATE_TEST_SUITE_P(Relays, LingerTest,
                         ::testing::Values(LingerCase{"QuietRelayStaysUp", -1, -1, -1, 3},
                                           LingerCase{"QuietRelayCloses", -1, 0.5, -1, 0.5},
                                           LingerCase{"RelaySaysMore", 1, -1, 1, 3},
                                           LingerCase{"RelaySaysHelloThenCloses", 0.5, 0.6, 0.5,
                                                      0.6}),
                         ByName());

// The host stops: a connection waiting for its hello closes at once, a visit ends as a
// lost carrier once its door has saved, and a new run of the relay is not served after.
TEST(BridgeStopTest, VisitsEndAsLostCarriersAndNothingNewStarts) {
  ClockedBridge bridge;
  const uint64_t waiting = bridge.Connect(true);
  const uint64_t playing = bridge.Connect();
  const uint64_t restarted = bridge.Connect();
  bridge.Hello(playing, 1);
  bridge.Hello(restarted, 2);
  bridge.Data(restarted, "typed");
  bridge.RunUntil(2);
  bridge.Hello(restarted, 2);
  bridge.Stop();
  EXPECT_EQ(bridge.relays[waiting].closedAt, 2);
  EXPECT_EQ(bridge.doors[0].linkClosedAt, 2);
  bridge.RunUntil(3);
  bridge.DoorExits(playing);
  bridge.DoorExits(restarted);
  bridge.RunUntil(10);
  EXPECT_EQ(bridge.doors.size(), 2u);
  EXPECT_EQ(bridge.Codes(playing), (std::vector<Code>{Code::kPort, Code::kEnded}));
  EXPECT_EQ(bridge.Codes(restarted), (std::vector<Code>{Code::kPort}));
  EXPECT_EQ(bridge.log, (std::vector<std::string>{"carrier: the host stopped",
                                                  "carrier: the relay started again"}));
  for (uint64_t relay : {waiting, playing, restarted}) EXPECT_FALSE(bridge.Open(relay));
}

// A frame only the host sends, coming from the relay, ends the visit at once as a protocol
// error: nothing after it is read as a length or a frame, and the door saves as for a
// hang-up.
class StrayFrameTest : public ::testing::TestWithParam<char> {};

TEST_P(StrayFrameTest, EndsTheVisitAtOnce) {
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.RunUntil(0.1);
  bridge.Hello(relay, 1);
  bridge.RunUntil(1);
  bridge.FromRelay(relay, std::string("\x10") + GetParam() + "keys after it");
  EXPECT_DOUBLE_EQ(bridge.doors.back().linkClosedAt, 1.0);
  EXPECT_EQ(bridge.doors.back().input, "") << "bytes after the stray frame reached the door";
  bridge.DoorExits(relay);
  bridge.RunUntil(5);
  ASSERT_FALSE(bridge.log.empty());
  EXPECT_EQ(bridge.log.back().rfind(std::string("error: protocol error: frame ") + GetParam(), 0),
            0u)
      << bridge.log.back();
}

INSTANTIATE_TEST_SUITE_P(HostsCodes, StrayFrameTest, ::testing::Values('P', 'R', 'E', 'K'),
                         [](const auto& info) { return std::string(1, info.param); });

}  // namespace
