// ctest label: terminal
// The real program on a real terminal, a tmux pane: a FOSSIL session on the pane's pty hands
// the terminal back with the cursor below the farewell, no scrolling region and no origin
// mode, so the board's next text lands there; and in a local session the sysop's Ctrl-C
// ends the visit saved, the terminal as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "lord/info_file.h"
#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "tests/support/param_names.h"
#include "tests/support/poll_until.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

class RealTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"sh", "-c", "command -v tmux"}, "").status != 0) {
      GTEST_SKIP() << "tmux is not installed (./test installs it)";
    }
    lord = MakeSampleLord(dir.path());
  }

  void WriteDropFile(int comPort) {
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.fairy = "fairy no";  // the rewrite makes it "FAIRY NO"
    info.comPort = comPort;
    info.baudRate = comPort == 0 ? 0 : 38400;
    WriteInfoFile(lord.lordDir, lord.node, info);
  }

  std::string Door() const { return std::string(GORSWALD_BINARY) + " /CP" + lord.igmDir + " /N1"; }

  // The row of the pane, from 0, whose text holds `text`; -1 when none.
  static int RowOf(const std::string& pane, const std::string& text) {
    std::istringstream rows(pane);
    int row = 0;
    for (std::string line; std::getline(rows, line); ++row) {
      if (line.find(text) != std::string::npos) return row;
    }
    return -1;
  }

  TempDir dir;
  SampleLord lord;
  TmuxScreen screen;
};

// Where the board's next text lands once the visit is over: in a FOSSIL session on the
// pane, below the farewell; in a local session, whose sysop terminal had the screen of its
// own, below what the board showed before the door.
struct HandBackCase {
  const char* name;
  int comPort;
  std::string above;  // the text right above the board's next
};

void PrintTo(const HandBackCase& c, std::ostream* os) { *os << c.name; }

class HandBackTest : public RealTerminalTest, public ::testing::WithParamInterface<HandBackCase> {};

TEST_P(HandBackTest, TheBoardGoesOnBelowTheLastText) {
  WriteDropFile(GetParam().comPort);
  ASSERT_TRUE(screen.Start(
      "echo The board before; " + Door() + "; printf 'The board goes on'; exec sleep 600", 80, 25,
      lord.lordDir));
  ASSERT_TRUE(screen.WaitForText("uit (bum!)")) << screen.Capture();
  screen.Type("q");
  ASSERT_TRUE(screen.WaitForText("Really quit!?")) << screen.Capture();
  screen.Type("y");
  const auto pane = screen.WaitForText("The board goes on");
  ASSERT_TRUE(pane) << screen.Capture();
  const int above = RowOf(*pane, GetParam().above);
  ASSERT_GE(above, 0) << *pane;
  EXPECT_EQ(RowOf(*pane, "The board goes on"), above + 1) << *pane;
  EXPECT_EQ(screen.Query("#{scroll_region_upper} #{scroll_region_lower} #{origin_flag}"),
            "0 24 0\n");
}

INSTANTIATE_TEST_SUITE_P(Sessions, HandBackTest,
                         ::testing::Values(HandBackCase{"FossilOnThePane", 1, "Have Fun!  ;)"},
                                           HandBackCase{"Local", 0, "The board before"}),
                         ByName());

TEST_F(RealTerminalTest, CtrlCInALocalSessionSavesThePlayer) {
  WriteDropFile(0);
  const std::string before = dir.path() + "/before";
  const std::string after = dir.path() + "/after";
  struct stat players {};
  ASSERT_EQ(stat((lord.lordDir + "/PLAYER.DAT").c_str(), &players), 0);
  ASSERT_TRUE(screen.Start("stty -g > " + before + "; " + Door() +
                               "; echo door-exit=$?; stty -g > " + after + ".tmp; mv " + after +
                               ".tmp " + after + "; exec sleep 600",
                           80, 25, lord.lordDir));
  ASSERT_TRUE(screen.WaitForText("uit (bum!)")) << screen.Capture();
  screen.Press("C-c");
  ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(after); }, 15)) << screen.Capture();
  EXPECT_NE(screen.Capture().find("door-exit=0"), std::string::npos) << screen.Capture();
  EXPECT_EQ(ReadTextFile(after), ReadTextFile(before)) << "the terminal is not given back";

  struct stat saved {};
  ASSERT_EQ(stat((lord.lordDir + "/PLAYER.DAT").c_str(), &saved), 0);
  EXPECT_NE(saved.st_mtim.tv_nsec + saved.st_mtim.tv_sec * 1000000000LL,
            players.st_mtim.tv_nsec + players.st_mtim.tv_sec * 1000000000LL)
      << "the player was not saved";
  EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").at(3), "FAIRY NO");
  const std::string log =
      ReadTextFile(lord.lordDir + "/VORNIK.ERR") + ReadTextFile(lord.igmDir + "/VORNIK.ERR");
  EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
}

}  // namespace
