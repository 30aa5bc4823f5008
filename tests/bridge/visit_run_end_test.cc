// ctest label: quick
// A run of the relay that has gone back to LORD gets nothing more: on a clock of the test's
// own, a host stopped past the relay's patience, a door that saves longer than the relay
// waits after its caller hung up, and a quit followed at once by the relay's next run. The
// next run's greeting sees nothing of the old visit, and the old door is told that
// INFO.<node> is LORD's again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bridge/clocked_bridge.h"
#include "tests/support/param_names.h"

namespace {

using relay::Code;

const std::string kHandBackBytes = "\x1b[r\x1b[?6l\x1b[0m\x1b[7;1H";

std::string Hellos(int node, int count) {
  std::string hellos;
  for (int i = 0; i < count; ++i)
    hellos += relay::Hello(" /CPC:\\GORSWALD /N" + std::to_string(node));
  return hellos;
}

// The host stopped at 2 s, 2 s into a visit, and went on at `thawAt`. Meanwhile the door
// wrote its last bytes and exited, and the relay, hearing nothing for 4 s, went back to LORD
// at 6 s; LORD started it again at once, which said hello every 500 ms, for 5 s at most.
struct FrozenCase {
  const char* name;
  double thawAt;
  bool doorFirst;   // the door's end is read before the relay's hellos
  bool nextServed;  // the next run's first hello is young enough for a door
};

void PrintTo(const FrozenCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "thawAt", c.thawAt, "doorFirst", c.doorFirst);
}

class FrozenHostTest : public ::testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenHostTest, TheLostRunGetsNothingMoreAndTheNextIsServedIfItStillWaits) {
  const FrozenCase& c = GetParam();
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.RunUntil(2);
  const std::string before = bridge.relays[relay].data;
  bridge.Freeze(c.thawAt);
  const int hellos = static_cast<int>(std::min(10.0, (c.thawAt - 6) / 0.5 + 1));
  const double lastHelloAt = 6 + 0.5 * (hellos - 1);
  auto doorEnds = [&] {
    bridge.DoorSays(relay, kHandBackBytes);
    bridge.DoorExits(relay);
  };
  if (c.doorFirst) doorEnds();
  bridge.FromRelay(relay, Hellos(2, hellos), lastHelloAt);
  if (!c.doorFirst) doorEnds();
  bridge.RunUntil(c.thawAt + 20);

  ASSERT_GE(bridge.doors.size(), 1u);
  EXPECT_NE(bridge.doors[0].handedBackAt, -1) << "the door was not told";
  EXPECT_EQ(bridge.log.front(), "carrier: the relay gave up, the host having been silent");
  if (!c.nextServed) {
    EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort}));
    EXPECT_EQ(bridge.relays[relay].data, before);
    EXPECT_EQ(bridge.doors.size(), 1u);
    // Read while the connection waits for a hello, the stale one is told as such.
    if (c.doorFirst) {
      ASSERT_EQ(bridge.log.size(), 2u);
      EXPECT_EQ(bridge.log[1],
                "refused: the hello came 6 s before the host read it; the relay had given up");
    }
    EXPECT_EQ(bridge.relays[relay].closedAt, -1);
    return;
  }
  // Only the next run's own port frame, and no byte of the old visit before it.
  ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
  EXPECT_EQ(bridge.relays[relay].frames[1].dataBefore, before.size());
  ASSERT_EQ(bridge.doors.size(), 2u);
  EXPECT_EQ(bridge.doors[1].node, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Freezes, FrozenHostTest,
    ::testing::Values(FrozenCase{"ThawedWhileTheNextRunGreetsDoorFirst", 8, true, true},
                      FrozenCase{"ThawedWhileTheNextRunGreetsHellosFirst", 8, false, true},
                      FrozenCase{"ThawedAfterTheNextRunGaveUp", 12, true, false},
                      FrozenCase{"ThawedAfterTheNextRunGaveUpHellosFirst", 12, false, false}),
    ByName());

// The caller hung up: the relay waits 10 s for the end, then goes back to LORD. A door that
// saves for longer is told INFO.<node> is LORD's again, and its end reaches no run.
TEST(HangUpWaitTest, ADoorThatSavesLongerThanTheRelayWaitsEndsNoRun) {
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.RunUntil(2);
  bridge.SendFrame(relay, Code::kCarrierLost);
  bridge.RunUntil(11);
  EXPECT_EQ(bridge.doors[0].handedBackAt, -1);
  bridge.RunUntil(12);
  EXPECT_EQ(bridge.doors[0].handedBackAt, 11.5);
  // LORD starts the relay again for the next caller while the old door still saves.
  bridge.RunUntil(13);
  bridge.Hello(relay, 1);
  bridge.RunUntil(14);
  bridge.DoorExits(relay);
  bridge.RunUntil(30);
  ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort}));
  EXPECT_EQ(bridge.relays[relay].frames[1].at, 14);
  EXPECT_EQ(bridge.log.front(), "carrier: the caller hung up");

  // One that saves in time ends its run as ever, and is told nothing.
  bridge.SendFrame(relay, Code::kCarrierLost);
  bridge.RunUntil(35);
  bridge.DoorExits(relay);
  bridge.RunUntil(40);
  EXPECT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kPort, Code::kEnded}));
  EXPECT_EQ(bridge.doors[1].handedBackAt, -1);
}

// A quit: the door's hand-back of the terminal and the end reach the run they belong to,
// and the relay's next run, started at once, is served with nothing of them.
TEST(QuitThenNextRunTest, TheEndBelongsToItsRun) {
  ClockedBridge bridge;
  const uint64_t relay = bridge.Connect();
  bridge.Hello(relay, 1);
  bridge.RunUntil(3);
  bridge.DoorSays(relay, "Have Fun!  ;)" + kHandBackBytes);
  bridge.DoorExits(relay);
  ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded}));
  const size_t endAt = bridge.relays[relay].frames[1].dataBefore;
  EXPECT_EQ(bridge.relays[relay].data.substr(endAt - kHandBackBytes.size()), kHandBackBytes);
  bridge.RunUntil(3.1);
  bridge.Hello(relay, 1);
  bridge.RunUntil(10);
  ASSERT_EQ(bridge.Codes(relay), (std::vector<Code>{Code::kPort, Code::kEnded, Code::kPort}));
  EXPECT_EQ(bridge.relays[relay].frames[2].dataBefore, endAt);
  EXPECT_EQ(bridge.doors[0].handedBackAt, -1);

  // The next run said hello before the door's last bytes were read: they, and the end, are
  // the old run's, and go nowhere.
  bridge.Data(relay, "q");
  bridge.RunUntil(16);
  bridge.Hello(relay, 1);
  bridge.DoorSays(relay, kHandBackBytes);
  bridge.DoorExits(relay);
  bridge.RunUntil(20);
  ASSERT_EQ(bridge.Codes(relay),
            (std::vector<Code>{Code::kPort, Code::kEnded, Code::kPort, Code::kPort}));
  EXPECT_EQ(bridge.relays[relay].frames[3].dataBefore, bridge.relays[relay].frames[2].dataBefore);
  EXPECT_NE(bridge.doors[1].handedBackAt, -1);
}

}  // namespace
