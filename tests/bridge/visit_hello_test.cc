// ctest label: quick
// When a hello is served, waits or is refused, on a clock of the test's own: no time limit
// on any connection, a connection the emulator made kept for the relay's next run, the
// relay's repeats against a new run of it, and a new run that waits (at most 4 s from its
// hello) for the door of the visit it lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bridge/clocked_bridge.h"
#include "tests/bridge/relay_side.h"
#include "tests/support/param_names.h"

namespace {

using relay::Code;

// An emulator that dials the host may do so at boot (DOSBox without usedtr:1), long before
// LORD first starts the relay; DOSBox 0.74 never dials again if that connection is closed.
struct WindowCase {
  const char* name;
  bool dialled;
  double helloAt;  // -1: none
};

class HelloWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HelloWindowTest, ServesAHelloWheneverItComesAndKeepsWaitingWithoutOne) {
  const WindowCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect(c.dialled);
  if (c.helloAt >= 0) {
    bridge.RunUntil(c.helloAt);
    bridge.Hello(relay, 1);
  }
  bridge.RunUntil(9000);
  EXPECT_EQ(bridge.relays[relay].closedAt, -1);
  EXPECT_TRUE(bridge.log.empty());
  if (c.helloAt >= 0) {
    ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
    EXPECT_EQ(bridge.relays[relay].frames[0].at, c.helloAt);
    return;
  }
  EXPECT_TRUE(bridge.relays[relay].frames.empty());
  EXPECT_TRUE(bridge.doors.empty());
}

INSTANTIATE_TEST_SUITE_P(Connections, HelloWindowTest,
                         ::testing::Values(WindowCase{"AcceptedHelloAtOnce", false, 0},
                                           WindowCase{"AcceptedHelloPastFiveSeconds", false, 5.5},
                                           WindowCase{"AcceptedHelloAMinuteAfterBoot", false, 60},
                                           WindowCase{"AcceptedNoHello", false, -1},
                                           WindowCase{"DialledHelloHoursLater", true, 7200},
                                           WindowCase{"DialledNoHello", true, -1}),
                         ByName());

// Connections that wait for a hello are bounded by each user's share (PeerGuard), not by a
// count of their own: however many an emulator's user keeps, the next one is served.
TEST(HelloWindowTest, WaitingConnectionsCrowdOutNoOther) {
  ClockedBridge bridge;
  std::vector<uint64_t> waiting;
  for (int i = 0; i < 300; ++i) waiting.push_back(bridge.Connect());
  bridge.RunUntil(60);
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
  for (uint64_t each : waiting) EXPECT_TRUE(bridge.Open(each));
  EXPECT_TRUE(bridge.log.empty());
}

// A dialled emulator's port may come up in the middle of a hello: what comes before the next
// whole one is let be. On a connection the relay made, it is garbage, logged once and not
// answered (a refusal nobody asked for would reach the relay's next run), and the hello
// after it is served.
TEST(HelloGarbageTest, DataBeforeTheHelloIsLoggedOnlyWhenTheRelayDialled) {
  ClockedBridge bridge;
  const uint64_t dialled = bridge.Connect(true);
  const uint64_t accepted = bridge.Connect(false);
  for (uint64_t relay : {dialled, accepted}) {
    bridge.FromRelay(relay, "/N1" + relay::EncodeData("ATZ") +
                                relay::Hello(" /CPC:\\GORSWALD /N" + std::to_string(relay)));
  }
  EXPECT_EQ(bridge.Codes(dialled), (std::vector<Code>{Code::kPort}));
  EXPECT_EQ(bridge.Codes(accepted), (std::vector<Code>{Code::kPort}));
  EXPECT_EQ(bridge.log,
            (std::vector<std::string>{"error: protocol error before a hello: data \"/N1ATZ\""}));
  EXPECT_EQ(bridge.doors.size(), 2u);
  EXPECT_EQ(bridge.relays[accepted].closedAt, -1);
}

// Whether a hello during a visit is the relay's repeat or a new run: the relay repeats it
// every 500 ms for at most 5 s, and only until the port frame has reached it.
struct SecondHelloCase {
  const char* name;
  std::string after;  // what the relay sends after the port frame, before the hello
  double at;          // when the hello comes, seconds after the port frame
  bool newRun;
};

class SecondHelloTableTest : public ::testing::TestWithParam<SecondHelloCase> {};

TEST_P(SecondHelloTableTest, IsARepeatOrANewRunOfTheRelay) {
  const SecondHelloCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  if (!c.after.empty()) bridge.FromRelay(relay, c.after);
  bridge.RunUntil(c.at);
  bridge.Hello(relay, 1);
  ASSERT_EQ(bridge.doors.size(), 1u);
  if (!c.newRun) {
    EXPECT_EQ(bridge.doors[0].linkClosedAt, -1) << "the door lost its caller";
    bridge.DoorExits(relay);
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
    EXPECT_EQ(bridge.log, (std::vector<std::string>{"quit"}));
    return;
  }
  // The old door sees its caller hang up; once it has exited the new run has its visit.
  EXPECT_EQ(bridge.doors[0].linkClosedAt, c.at);
  bridge.RunUntil(c.at + 1);
  bridge.DoorExits(relay);
  ASSERT_EQ(bridge.doors.size(), 2u);
  EXPECT_EQ(bridge.doors[1].startedAt, c.at + 1);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
  EXPECT_EQ(bridge.log, (std::vector<std::string>{"carrier: the relay started again"}));
}

INSTANTIATE_TEST_SUITE_P(
    Hellos, SecondHelloTableTest,
    ::testing::Values(SecondHelloCase{"RepeatedAtOnce", "", 0, false},
                      SecondHelloCase{"RepeatedLateInItsFiveSeconds", "", 4, false},
                      SecondHelloCase{"RepeatedAtTheEndOfItsFiveSeconds", "", 5, false},
                      SecondHelloCase{"AfterTheCallerTyped", relay::EncodeData("x"), 0.3, true},
                      SecondHelloCase{"AfterAStop", relay::Control(Code::kStop), 0.3, true},
                      SecondHelloCase{"PastTheFiveSeconds", "", 5.5, true}),
    ByName());

// A new run of the relay on the lost visit's connection gets its visit once the old door
// has exited, if that is within 4 s of its hello; later, there is no end frame for the relay
// that says hello, and a dialled connection ends as after any visit while one the emulator
// made is kept for the next run.
struct RestartCase {
  const char* name;
  int hellos;       // read together, the last just now: the first was sent that much earlier
  double doorExit;  // seconds after the hellos were read
  bool served;
  bool dialled = false;
};

class RestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTest, TheNewRunWaitsForTheOldDoorAtMostFourSecondsFromItsHello) {
  const RestartCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect(c.dialled);
  bridge.Hello(relay, 1);
  bridge.Data(relay, "typed");
  bridge.RunUntil(10);
  std::string hellos;
  for (int i = 0; i < c.hellos; ++i) hellos += relay::Hello(" /CPC:\\GORSWALD /N1");
  bridge.FromRelay(relay, hellos);
  bridge.RunUntil(10 + c.doorExit);
  bridge.DoorExits(relay);
  bridge.RunUntil(30);
  if (c.served) {
    ASSERT_EQ(bridge.doors.size(), 2u);
    EXPECT_EQ(bridge.doors[1].startedAt, 10 + c.doorExit);
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
    EXPECT_EQ(bridge.relays[relay].closedAt, -1);
  } else if (c.dialled) {
    EXPECT_EQ(bridge.doors.size(), 1u);
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
    EXPECT_EQ(bridge.relays[relay].shutDownAt, 10 + c.doorExit);
    EXPECT_EQ(bridge.relays[relay].closedAt, 10 + c.doorExit + 3);
    // The relay's next run is served as ever, on the next connection.
    const uint64_t again = bridge.Connect(true);
    bridge.Hello(again, 1);
    EXPECT_EQ(bridge.Codes(again), (std::vector<Code>{Code::kPort}));
  } else {
    EXPECT_EQ(bridge.doors.size(), 1u);
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
    EXPECT_EQ(bridge.relays[relay].shutDownAt, -1);
    EXPECT_EQ(bridge.relays[relay].closedAt, -1);
    // The relay's next run is served on the same connection.
    bridge.Hello(relay, 1);
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
  }
  EXPECT_EQ(bridge.log, (std::vector<std::string>{"carrier: the relay started again"}));
}

INSTANTIATE_TEST_SUITE_P(Doors, RestartTest,
                         ::testing::Values(RestartCase{"DoorExitsAtOnce", 1, 0, true},
                                           RestartCase{"DoorExitsJustInTime", 1, 3.99, true},
                                           RestartCase{"DoorExitsAtFourSeconds", 1, 4, false},
                                           RestartCase{"DoorTooSlow", 1, 5, false},
                                           // Three hellos waited in a frozen bridge: the
                                           // first went out a second before the last.
                                           RestartCase{"HellosReadTogetherInTime", 3, 2.9, true},
                                           RestartCase{"HellosReadTogetherTooLate", 3, 3.5, false},
                                           RestartCase{"DialledDoorTooSlow", 1, 5, false, true}),
                         ByName());

// What was queued for the lost visit and not yet taken by the connection never reaches the
// new run of the relay: it gets its port frame first.
TEST(RestartBytesTest, TheLostVisitsBytesDoNotReachTheNewRun) {
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.Data(relay, "typed");
  bridge.Hold(relay, true);
  bridge.DoorSays(relay, "for the lost visit");
  bridge.Hello(relay, 1);
  bridge.Hold(relay, false);
  EXPECT_EQ(bridge.relays[relay].data, "");
  bridge.DoorExits(relay);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
  EXPECT_EQ(bridge.relays[relay].data, "");
}

// A hello on another connection for a node whose door has lost its caller and is saving
// waits for that door, at most 4 s from the hello; a node whose visit still has its caller
// is refused at once.
struct OtherConnectionCase {
  const char* name;
  bool lost;        // the first visit's connection went down before the hello
  double doorExit;  // seconds after the hello
  double answerAt;  // seconds after the hello: the port or the refusal
  bool served;
};

class OtherConnectionTest : public ::testing::TestWithParam<OtherConnectionCase> {};

TEST_P(OtherConnectionTest, AHelloForANodeLettingGoWaitsForItsDoor) {
  const OtherConnectionCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t first = bridge.Connect();
  bridge.Hello(first, 1);
  if (c.lost) bridge.RelayGone(first);
  bridge.RunUntil(10);
  const uint64_t second = bridge.Connect();
  bridge.Hello(second, 1);
  bridge.RunUntil(10 + c.doorExit);
  bridge.DoorExits(first);
  bridge.RunUntil(30);
  ASSERT_EQ(bridge.relays[second].frames.size(), 1u);
  const ClockedBridge::Frame& answer = bridge.relays[second].frames[0];
  EXPECT_EQ(answer.at, 10 + c.answerAt);
  if (c.served) {
    EXPECT_EQ(answer.code, Code::kPort);
    ASSERT_EQ(bridge.doors.size(), 2u);
    EXPECT_EQ(bridge.doors[1].connection, second);
  } else {
    EXPECT_EQ(answer.code, Code::kRefused);
    EXPECT_EQ(answer.body.substr(1), "Gorsewald is not available: node 1 is already in a visit.");
    EXPECT_EQ(bridge.doors.size(), 1u);
    EXPECT_EQ(bridge.lines.front().substr(0, 35), "node 1, player \"Player 1\", from 127")
        << bridge.lines.front();
    // Kept for the relay's next run.
    EXPECT_EQ(bridge.relays[second].closedAt, -1);
  }
  if (c.lost) {
    EXPECT_EQ(std::count(bridge.log.begin(), bridge.log.end(), "carrier: the connection went down"),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Doors, OtherConnectionTest,
    ::testing::Values(OtherConnectionCase{"DoorSavesASecond", true, 1.5, 1.5, true},
                      OtherConnectionCase{"DoorSavesJustInTime", true, 3.99, 3.99, true},
                      OtherConnectionCase{"DoorExitsAtFourSeconds", true, 4, 4, false},
                      OtherConnectionCase{"DoorTooSlow", true, 5, 4, false},
                      OtherConnectionCase{"VisitStillHasItsCaller", false, 5, 0, false}),
    ByName());

// After a run of the relay ends, a connection the emulator made stays for the next run's
// hello, whenever it comes: DOSBox 0.74 does not dial again once it is closed. What the last
// run left on it is let be, and so are the hellos that run sent before its refusal reached it.
struct NextRunCase {
  const char* name;
  std::string firstTail;  // without /N: refused
  bool callerDrops;       // the first visit ends with the caller's hang-up, not a quit
  std::string leftOver;   // from the relay after the end, before the next run
  double nextAt;          // the next hello, seconds after the first run's end
  std::vector<Code> codes;
};

void PrintTo(const NextRunCase& c, std::ostream* os) { *os << c.name; }

class NextRunTest : public ::testing::TestWithParam<NextRunCase> {};

TEST_P(NextRunTest, TheKeptConnectionTakesTheNextRunsHello) {
  const NextRunCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.RunUntil(10);
  bridge.FromRelay(relay, relay::Hello(c.firstTail));
  if (!bridge.doors.empty()) {
    if (c.callerDrops) bridge.SendFrame(relay, Code::kCarrierLost);
    bridge.RunUntil(11);
    bridge.DoorExits(relay);
  }
  const double end = bridge.now();
  if (!c.leftOver.empty()) bridge.FromRelay(relay, c.leftOver);
  bridge.RunUntil(end + c.nextAt);
  bridge.Hello(relay, 2);
  bridge.RunUntil(end + c.nextAt + 1);
  bridge.DoorExits(relay);
  bridge.RunUntil(end + c.nextAt + 100);
  EXPECT_EQ(bridge.Codes(relay), c.codes);
  EXPECT_EQ(bridge.relays[relay].shutDownAt, -1);
  EXPECT_EQ(bridge.relays[relay].closedAt, -1);
  ASSERT_FALSE(bridge.doors.empty());
  EXPECT_EQ(bridge.doors.back().node, 2);
  EXPECT_EQ(bridge.doors.back().startedAt, end + c.nextAt);
  EXPECT_EQ(bridge.log.back(), "quit");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NextRunTest,
    ::testing::Values(NextRunCase{"AtOnceAfterAQuit",
                                  " /N1",
                                  false,
                                  "",
                                  0.3,
                                  {Code::kPort, Code::kEnded, Code::kPort, Code::kEnded}},
                      NextRunCase{"HoursAfterAQuit",
                                  " /N1",
                                  false,
                                  "",
                                  7200,
                                  {Code::kPort, Code::kEnded, Code::kPort, Code::kEnded}},
                      NextRunCase{"AfterAHangUpAndWhatTheRelayStillSent",
                                  " /N1",
                                  true,
                                  relay::EncodeData("typed late") + relay::Control(Code::kGo) +
                                      relay::Control(Code::kCarrierLost),
                                  2,
                                  {Code::kPort, Code::kEnded, Code::kPort, Code::kEnded}},
                      NextRunCase{"AfterARefusal",
                                  " /CPC:\\GORSWALD",
                                  false,
                                  "",
                                  1,
                                  {Code::kRefused, Code::kPort, Code::kEnded}},
                      // Hellos sent before the refusal reached the relay come just after it.
                      NextRunCase{"AfterARefusalAndItsRepeats",
                                  " /CPC:\\GORSWALD",
                                  false,
                                  relay::Hello(" /CPC:\\GORSWALD"),
                                  0.6,
                                  {Code::kRefused, Code::kPort, Code::kEnded}}),
    ByName());

}  // namespace

// A run of the relay that found no carrier on the caller's line serves nobody and says so
// with its tail, the caller's port and that port's modem lines instead of a hello: no door,
// no answer, one line in the log, and the connection waits for the next run as before. A
// visit the connection still held was lost by an earlier run and ends as for a new run.
struct NoCarrierCase {
  const char* name;
  bool dialled;
  enum { kNothing, kAVisitEnded, kAVisitUnderWay } before;
  bool fossil;
  uint16_t port;
  uint8_t modemStatus;
  const char* logged;
};

class NoCarrierTest : public ::testing::TestWithParam<NoCarrierCase> {};

TEST_P(NoCarrierTest, IsLoggedAndStartsNoDoor) {
  const NoCarrierCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect(c.dialled);
  std::vector<Code> codes;
  if (c.before != NoCarrierCase::kNothing) {
    bridge.Hello(relay, 1);
    bridge.Data(relay, "typed");
    codes.push_back(Code::kPort);
  }
  if (c.before == NoCarrierCase::kAVisitEnded) {
    bridge.DoorExits(relay);
    codes.push_back(Code::kEnded);
  }
  bridge.RunUntil(10);
  const size_t doors = bridge.doors.size();
  const size_t lines = bridge.lines.size();
  bridge.FromRelay(relay,
                   relay::NoCarrier(c.fossil, c.port, c.modemStatus, " /CPC:\\GORSWALD /N1"));
  EXPECT_EQ(bridge.doors.size(), doors);
  EXPECT_EQ(bridge.Codes(relay), codes);
  ASSERT_EQ(bridge.lines.size(), lines + 1);
  EXPECT_EQ(bridge.lines.back().substr(0, 35), "node 1, player \"Player 1\", from 127")
      << bridge.lines.back();
  EXPECT_EQ(bridge.log.back(), std::string("refused: no carrier on the caller's ") + c.logged +
                                   ": start the emulator afresh for every caller (SYSOP.md, "
                                   "section 3.1)");
  if (c.before == NoCarrierCase::kAVisitUnderWay) {
    EXPECT_EQ(bridge.doors.back().linkClosedAt, 10);
    bridge.DoorExits(relay);
    EXPECT_EQ(bridge.log.back(), "carrier: the relay started again");
  }
  bridge.RunUntil(20);
  EXPECT_EQ(bridge.relays[relay].closedAt, -1);
  EXPECT_EQ(bridge.Codes(relay), codes);
  bridge.Hello(relay, 2);
  codes.push_back(Code::kPort);
  EXPECT_EQ(bridge.Codes(relay), codes);
  EXPECT_EQ(bridge.doors.back().node, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, NoCarrierTest,
    ::testing::Values(NoCarrierCase{"OnAFreshConnection", false, NoCarrierCase::kNothing, false, 1,
                                    0x00, "COM1 (DCD off, DSR off, CTS off, RI off)"},
                      NoCarrierCase{"OnADialledConnection", true, NoCarrierCase::kNothing, true, 2,
                                    0x58, "COM2 (FOSSIL) (DCD off, DSR off, CTS on, RI on)"},
                      NoCarrierCase{"AfterAVisitOnAKeptConnection", false,
                                    NoCarrierCase::kAVisitEnded, false, 0x3E8, 0x03,
                                    "port 3E8h (DCD off, DSR off, CTS off, RI off)"},
                      NoCarrierCase{"WhileTheConnectionHoldsALostVisit", false,
                                    NoCarrierCase::kAVisitUnderWay, false, 1, 0x00,
                                    "COM1 (DCD off, DSR off, CTS off, RI off)"}),
    ByName());

// A dialled connection lingers for 3 s after its visit's end before it closes: a no-carrier
// frame from the next run, the next caller having come at once, is logged all the same, and
// the connection is not ended under it (the emulator would drop the frame's rest).
TEST(NoCarrierLingerTest, IsLoggedWhileADialledConnectionLingers) {
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect(true);
  bridge.Hello(relay, 1);
  bridge.DoorExits(relay);
  bridge.RunUntil(1);
  const std::string frame = relay::NoCarrier(false, 1, 0x00, " /CPC:\\GORSWALD /N1");
  bridge.FromRelay(relay, frame.substr(0, 20));
  bridge.RunUntil(1.5);
  bridge.FromRelay(relay, frame.substr(20));
  ASSERT_EQ(bridge.log.size(), 2u);
  EXPECT_EQ(bridge.log.back().substr(0, 43), "refused: no carrier on the caller's COM1 (D");
  EXPECT_EQ(bridge.doors.size(), 1u);
  bridge.RunUntil(10);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
  EXPECT_EQ(bridge.relays[relay].shutDownAt, -1);
  EXPECT_EQ(bridge.relays[relay].closedAt, 3);
}

// A door's process is made at once and its program runs when the kernel gets to it, which
// under load may take a while: the hello is answered only then, the node is taken
// meanwhile, and a relay that goes before leaves the node free again.
TEST(DoorStartTest, TheHelloIsAnsweredWhenTheDoorsProgramRuns) {
  ClockedBridge bridge;
  bridge.doorsWaitToRun = true;
  const uint64_t first = bridge.Connect();
  bridge.Hello(first, 1);
  ASSERT_EQ(bridge.doors.size(), 1u);
  EXPECT_TRUE(bridge.relays[first].frames.empty());
  const uint64_t second = bridge.Connect();
  bridge.Hello(second, 1);
  EXPECT_EQ(bridge.Codes(second), (std::vector<Code>{Code::kRefused}));
  bridge.RunUntil(0.2);
  bridge.DoorRuns(first);
  ASSERT_EQ(bridge.Codes(first), (std::vector<Code>{Code::kPort}));
  EXPECT_EQ(bridge.relays[first].frames[0].at, 0.2);

  const uint64_t gone = bridge.Connect();
  bridge.Hello(gone, 2);
  bridge.RelayGone(gone);
  const uint64_t next = bridge.Connect();
  bridge.Hello(next, 2);
  bridge.DoorRuns(next);
  EXPECT_EQ(bridge.Codes(next), (std::vector<Code>{Code::kPort}));

  const uint64_t failing = bridge.Connect();
  bridge.Hello(failing, 3);
  bridge.DoorRuns(failing, "cannot run the door");
  ASSERT_EQ(bridge.Codes(failing), (std::vector<Code>{Code::kRefused}));
  EXPECT_EQ(bridge.relays[failing].frames[0].body.substr(1),
            "Gorsewald is not available: the host could not start it.");
  EXPECT_EQ(bridge.log.back(), "error: cannot run the door");
  // The node is free again for the relay's next run.
  bridge.RunUntil(1);
  bridge.Hello(failing, 3);
  EXPECT_EQ(bridge.doors.size(), 5u);
  EXPECT_EQ(bridge.doors.back().node, 3);
}
