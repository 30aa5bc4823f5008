// ctest label: quick

#include "bridge/peer_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "bridge/door_log.h"

namespace {

using namespace std::chrono_literals;

// GoogleTest makes a new fixture for each test, so neither places held nor refusals already told
// carry over from one test to the next.
class PeerGuardTest : public ::testing::Test {
 protected:
  PeerGuard guard{{1000}, {"192.0.2.7"}};
  // Stands still unless a test adds to it: the guard takes the time as an argument, so minutes
  // pass here without waiting.
  BridgeClock::time_point now{};
};

TEST_F(PeerGuardTest, TheBoardsUsersAndTheNamedHostsOnly) {
  EXPECT_TRUE(guard.Admit(1000, "127.0.0.1", now).admitted);
  EXPECT_TRUE(guard.Admit(std::nullopt, "192.0.2.7", now).admitted);
  // A loopback address is not enough: the one that let user 1000 in is refused with user 1001.
  const PeerGuard::Verdict stranger = guard.Admit(1001, "127.0.0.1", now);
  EXPECT_FALSE(stranger.admitted);
  EXPECT_NE(stranger.log.find("not one of the board's users"), std::string::npos);
  EXPECT_FALSE(guard.Admit(std::nullopt, "192.0.2.8", now).admitted);
}

TEST_F(PeerGuardTest, ARefusalIsToldOnceAMinutePerPeer) {
  int told = 0;
  for (int second = 0; second < 150; ++second) {
    for (int connection = 0; connection < 10; ++connection) {
      // The 1500 attempts bring three log texts, and a fourth would be due at 180 s, past the
      // loop's last second, 149.
      if (!guard.Admit(1001, "127.0.0.1", now + std::chrono::seconds(second)).log.empty()) ++told;
    }
  }
  EXPECT_EQ(told, 3);  // at 0, 60 and 120 s
  EXPECT_FALSE(guard.Admit(1002, "127.0.0.1", now).log.empty()) << "another user is told apart";
}

TEST_F(PeerGuardTest, NoUserHoldsMoreThanItsShare) {
  std::string key;
  for (size_t i = 0; i < PeerGuard::kShare; ++i) {
    const PeerGuard::Verdict verdict = guard.Admit(1000, "::1", now);
    ASSERT_TRUE(verdict.admitted);
    key = verdict.key;
  }
  const PeerGuard::Verdict over = guard.Admit(1000, "::1", now);
  EXPECT_FALSE(over.admitted);
  EXPECT_NE(over.log.find("at its share"), std::string::npos);
  EXPECT_TRUE(guard.Admit(std::nullopt, "192.0.2.7", now).admitted) << "another peer's own share";
  // Gives back one place under the key of the last verdict; with the share still full, the next
  // attempt would be refused like the one before.
  guard.Release(key);
  EXPECT_TRUE(guard.Admit(1000, "::1", now).admitted);
}

TEST(DoorLogTest, LinesAndTheDoorsWordOnHowTheVisitEnded) {
  DoorLog log;
  EXPECT_TRUE(log.Take("gorswald: VORNIK.ERR could not").empty());
  // The piece held from the first call is joined with this one up to the line end, and a CR before
  // the LF is dropped with it.
  EXPECT_EQ(log.Take(" be written\r\ngorswald: node 2 ended: Program error #61, Terminating..\n"),
            (std::vector<std::string>{"gorswald: VORNIK.ERR could not be written",
                                      "gorswald: node 2 ended: Program error #61, Terminating.."}));
  EXPECT_FALSE(log.Rest());
  log.Take("half");
  EXPECT_EQ(log.Rest(), "half");
  // An ending is the door's text with a word for its cause in front, save for the bare quit; a
  // line without the door's prefix or the ended part gives none.
  struct {
    std::string line;
    std::optional<std::string> ending;
  } cases[] = {
      {"gorswald: node 2 ended: Program error #61, Terminating...",
       "error: Program error #61, Terminating..."},
      {"gorswald: node 9 ended: KeyBoard TimeOut! Terminating ...",
       "timeout: KeyBoard TimeOut! Terminating ..."},
      {"gorswald: node 9 ended: Carrier Lost!!, Terminating...",
       "carrier: Carrier Lost!!, Terminating..."},
      {"gorswald: node 3 ended: Caller hung up during start-up!!, Terminating...",
       "carrier: Caller hung up during start-up!!, Terminating..."},
      {"gorswald: node 1 ended: the sysop hung up (F4)", "sysop: the sysop hung up (F4)"},
      {"gorswald: node 4 ended: the caller quit", "quit"},
      {"gorswald: logged in /srv/bbs/LORD/VORNIK.ERR", std::nullopt},
      {"node 1 ended: not the door's", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DoorLog::Ending(c.line), c.ending) << c.line;
}

}  // namespace
