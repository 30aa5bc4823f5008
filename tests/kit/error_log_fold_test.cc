// ctest label: quick
// VORNIK.ERR takes one line a fatal end, but a caller who connects and hangs up at once,
// again and again, does not fill it: repeats of the last line by visits that never reached
// the module's first screen are counted on one line after it, within ten minutes of it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kit/files/error_log.h"
#include "kit/state/door_run.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string kCarrier = "Carrier Lost!!, Terminating...";
const std::string kBusy = "Node 1 is already in a visit!!!, Terminating...";

struct Ending {
  int minute;
  int second;
  std::string message;
  bool firstScreen = false;  // the visit had reached the module's first screen
};

struct FoldCase {
  const char* name;
  std::vector<Ending> endings;
  std::vector<std::string> lines;  // VORNIK.ERR's, without their line ends
};

class ErrorLogFoldTest : public SessionTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(ErrorLogFoldTest, CountsRepeatsOfTheLastLineBeforeTheFirstScreen) {
  for (const Ending& ending : GetParam().endings) {
    clock.Set(2027, 1, 3, 1, ending.minute, ending.second);
    run().sysopNotes.finished = ending.firstScreen;
    LogFatalEnd(ending.message, 1);
  }
  std::vector<std::string> lines;
  std::istringstream log(ErrorLog());
  for (std::string line; std::getline(log, line);) {
    ASSERT_TRUE(line.ends_with("\r")) << line;
    line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(lines, GetParam().lines);
}

std::vector<Ending> Repeats(const std::string& message, int count) {
  std::vector<Ending> endings;
  for (int i = 0; i < count; ++i) endings.push_back({i / 60, i % 60, message});
  return endings;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ErrorLogFoldTest,
    ::testing::Values(
        FoldCase{"the same line again",
                 {{0, 0, kCarrier}, {1, 0, kCarrier}, {2, 30, kCarrier}},
                 {"01-03-2027-01:00:00" + kCarrier, "01-03-2027-01:02:30...and 2 more like it"}},
        FoldCase{"another line ends the count",
                 {{0, 0, kCarrier}, {0, 5, kCarrier}, {0, 9, kBusy}, {0, 12, kCarrier}},
                 {"01-03-2027-01:00:00" + kCarrier, "01-03-2027-01:00:05...and 1 more like it",
                  "01-03-2027-01:00:09" + kBusy, "01-03-2027-01:00:12" + kCarrier}},
        FoldCase{"ten minutes after the first a new line",
                 {{0, 0, kCarrier}, {6, 0, kCarrier}, {10, 1, kCarrier}, {11, 0, kCarrier}},
                 {"01-03-2027-01:00:00" + kCarrier, "01-03-2027-01:06:00...and 1 more like it",
                  "01-03-2027-01:10:01" + kCarrier, "01-03-2027-01:11:00...and 1 more like it"}},
        FoldCase{"a visit that reached the first screen",
                 {{0, 0, kCarrier, true}, {0, 1, kCarrier, true}},
                 {"01-03-2027-01:00:00" + kCarrier, "01-03-2027-01:00:01" + kCarrier}},
        FoldCase{"a count that grows a digit",
                 Repeats(kCarrier, 102),
                 {"01-03-2027-01:00:00" + kCarrier, "01-03-2027-01:01:41...and 101 more like it"}}),
    ByName());

}  // namespace
