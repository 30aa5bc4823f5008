// ctest label: quick
// When gorsbridge --connect dials an emulator again: at once after a visit, else after
// 250 ms, 500 ms, then every second while it does not answer, each of a name's addresses in
// turn; and what it logs of it.
#include "bridge/dialer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace {

using Clock = BridgeClock;

const Clock::time_point kStart = Clock::time_point(std::chrono::seconds(500));

Clock::time_point At(double seconds) {
  return kStart +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double Seconds(Clock::time_point at) { return std::chrono::duration<double>(at - kStart).count(); }

std::vector<Dialer::Address> Addresses(size_t count) {
  std::vector<Dialer::Address> addresses(count);
  for (size_t i = 0; i < count; ++i) addresses[i].size = static_cast<socklen_t>(i + 1);
  return addresses;
}

// What happens to each dial, in turn, and when the next comes.
enum class Outcome { kRefused, kAnswered, kVisitThenClosed, kClosedBeforeAHello };
struct Expected {
  Outcome outcome;
  double at;       // when it is dialled
  size_t address;  // which of the name's addresses
};

struct DialCase {
  const char* name;
  size_t addresses;
  std::vector<Expected> dials;
  std::vector<std::string> logged;
};

class DialerTest : public ::testing::TestWithParam<DialCase> {};

TEST_P(DialerTest, DialsAgainWhenItShould) {
  const DialCase& c = GetParam();
  Dialer dialer("127.0.0.1:5555", Addresses(c.addresses));
  std::vector<std::string> logged;
  auto note = [&](std::optional<std::string> line) {
    if (line) logged.push_back(*line);
  };
  Clock::time_point now = kStart;
  for (const Expected& dial : c.dials) {
    const Clock::time_point due = dialer.Due();
    ASSERT_LE(due, At(dial.at + 1e-9)) << "dialled late";
    now = std::max(now, due);
    EXPECT_DOUBLE_EQ(Seconds(now), dial.at);
    EXPECT_EQ(dialer.Dial(now).size, dial.address + 1);
    EXPECT_EQ(dialer.Due(), Clock::time_point::max()) << "dialled again while one is under way";
    switch (dial.outcome) {
      case Outcome::kRefused:
        note(dialer.Failed("Connection refused", now));
        break;
      case Outcome::kAnswered:
        note(dialer.Reached());
        EXPECT_EQ(dialer.Due(), Clock::time_point::max()) << "dialled while a connection is up";
        break;
      case Outcome::kVisitThenClosed:
        note(dialer.Reached());
        now += std::chrono::seconds(100);
        dialer.Closed(true, now);
        break;
      case Outcome::kClosedBeforeAHello:
        note(dialer.Reached());
        now += std::chrono::milliseconds(100);
        dialer.Closed(false, now);
        break;
    }
  }
  EXPECT_EQ(logged, c.logged);
}

const std::string kWaiting = "waiting for the emulator at 127.0.0.1:5555 (Connection refused)";
const std::string kReached = "reached the emulator at 127.0.0.1:5555";

// A visit, then refusals every second (after the back-off's first steps) until `answered`.
std::vector<Expected> AwayAfterAVisit(double answered) {
  std::vector<Expected> dials = {{Outcome::kVisitThenClosed, 0, 0},
                                 {Outcome::kRefused, 100, 0},
                                 {Outcome::kRefused, 100.25, 0}};
  for (double at = 100.75; at < answered; at += 1) dials.push_back({Outcome::kRefused, at, 0});
  dials.push_back({Outcome::kAnswered, answered, 0});
  return dials;
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, DialerTest,
    ::testing::Values(
        DialCase{"AnswersAtOnce", 1, {{Outcome::kAnswered, 0, 0}}, {}},
        DialCase{"BacksOffToASecond",
                 1,
                 {{Outcome::kRefused, 0, 0},
                  {Outcome::kRefused, 0.25, 0},
                  {Outcome::kRefused, 0.75, 0},
                  {Outcome::kRefused, 1.75, 0},
                  {Outcome::kRefused, 2.75, 0},
                  {Outcome::kAnswered, 3.75, 0}},
                 {kWaiting, kReached}},
        DialCase{"AfterEachVisitAtOnceWithTheBackOffAfresh",
                 1,
                 {{Outcome::kRefused, 0, 0},
                  {Outcome::kRefused, 0.25, 0},
                  {Outcome::kVisitThenClosed, 0.75, 0},
                  {Outcome::kRefused, 100.75, 0},
                  {Outcome::kAnswered, 101, 0}},
                 {kWaiting, kReached}},
        // The emulator's port busy or restarting after a visit is no news for a while; one
        // still away after that is waited for, said once.
        DialCase{"RestartingAfterAVisitQuietly", 1, AwayAfterAVisit(109.75), {}},
        DialCase{
            "AwayAWhileAfterAVisitWaitedFor", 1, AwayAfterAVisit(120.75), {kWaiting, kReached}},
        // An emulator whose port takes the connection and drops it without a hello (DOSBox
        // does while it boots) is not dialled again before the back-off from the last dial.
        DialCase{"ClosedBeforeAHelloAfterTheBackOff",
                 1,
                 {{Outcome::kClosedBeforeAHello, 0, 0},
                  {Outcome::kClosedBeforeAHello, 0.25, 0},
                  {Outcome::kClosedBeforeAHello, 0.75, 0},
                  {Outcome::kAnswered, 1.75, 0}},
                 {}},
        // localhost: ::1 and 127.0.0.1, each tried at once within a round.
        DialCase{"EachAddressInTurn",
                 2,
                 {{Outcome::kRefused, 0, 0},
                  {Outcome::kRefused, 0, 1},
                  {Outcome::kRefused, 0.25, 0},
                  {Outcome::kRefused, 0.25, 1},
                  {Outcome::kRefused, 0.75, 0},
                  {Outcome::kAnswered, 0.75, 1}},
                 {kWaiting, kReached}}),
    ByName());

TEST(DialerStopTest, AStoppedDialerDialsNoMore) {
  Dialer dialer("127.0.0.1:5555", Addresses(1));
  dialer.Dial(kStart);
  dialer.Reached();
  dialer.Stop();
  dialer.Closed(true, At(1));
  EXPECT_EQ(dialer.Due(), Clock::time_point::max());
  EXPECT_EQ(dialer.Failed("Connection refused", At(2)), std::nullopt);
  EXPECT_EQ(dialer.Due(), Clock::time_point::max());
}

}  // namespace
