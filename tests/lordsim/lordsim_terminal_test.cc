// ctest label: terminal
// Whole visits through lordsim on real terminals: the door on a tmux pane as a local caller,
// and Debian's telnet on a tmux pane as a remote caller.
#include <gtest/gtest.h>
#include <libtelnet.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lordsim/record_changes.h"
#include "lordsim/sample_lord.h"
#include "platform/platform.h"
#include "tests/lordsim/lord_test_support.h"
#include "tests/lordsim/recording_proxy.h"
#include "tests/lordsim/screen_cells.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

class LordsimTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"tmux", "telnet"}) {
      if (!OnPath(program)) GTEST_SKIP() << program << " is not installed (./test installs it)";
    }
    lord = MakeSampleLord(dir.path());
    ProgramRun install = InstallWithGorsinst(lord);
    ASSERT_EQ(install.status, 0) << install.output;
  }

  TempDir dir;
  SampleLord lord;
  TmuxScreen screen;
};

// A key, then what the screen shows once the door has taken it.
struct Step {
  std::string key;
  std::string shown;
  std::string gone;  // text of the screen before, no longer shown
};

TEST_F(LordsimTerminalTest, LocalCallerBuysALicenceAndLordsimReportsTheChanges) {
  ASSERT_TRUE(screen.Start(std::string(LORDSIM_BINARY) + " run " + lord.lordDir +
                           " 1 1; echo lordsim-exit=$?; exec sleep 600"));
  const Step steps[] = {
      {"", "(Q)uit (bum!)", ""},
      {"g", "Hunting Menu", ""},
      {"h", "Supplies/Aides Menu", ""},
      {"l", "Do you want to purchase a license?", ""},
      {"y", "You've purchased an all around license", ""},
      {" ", "Supplies/Aides Menu", "You've purchased"},
      {"q", "Hunting Menu", "Supplies/Aides Menu"},
      {"q", "(G)o hunting", "Hunting Menu"},
      {"q", "Really quit!?", ""},
      {"y", "Returning to mundane and boring regular LORD...", ""},
      {"", "lordsim-exit=", ""},
  };
  for (const Step& step : steps) {
    if (!step.key.empty()) screen.Type(step.key);
    ASSERT_TRUE(screen.WaitFor([&step](const std::string& pane) {
      return pane.find(step.shown) != std::string::npos &&
             (step.gone.empty() || pane.find(step.gone) == std::string::npos);
    })) << "after key '"
        << step.key << "' no " << step.shown << " in\n"
        << screen.Capture();
  }

  const PlayerRecord before = SamplePlayers()[0];
  const std::string pane = screen.Capture();
  EXPECT_NE(pane.find("Bob is back from Gorsewald (exit code 0). Changes to the record:\n"
                      "  gold: " +
                      std::to_string(before.gold) + " -> " + std::to_string(before.gold - 25) +
                      "\n  experience: " + std::to_string(before.experience) + " -> " +
                      std::to_string(before.experience + 250) + "\n"),
            std::string::npos)
      << pane;
  const std::string minutes = ReadLines(lord.lordDir + "/INFO.1").at(4);
  EXPECT_NE(pane.find("Time left (INFO.1): " + minutes + " minutes\nlordsim-exit=0"),
            std::string::npos)
      << pane;

  std::vector<PlayerRecord> players = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  ASSERT_EQ(players.size(), SamplePlayers().size());
  PlayerRecord expected = before;
  expected.gold -= 25;
  expected.experience += 250;
  EXPECT_EQ(RecordChanges(expected, players[0]), std::vector<FieldChange>{});
  for (size_t i = 1; i < players.size(); ++i)
    EXPECT_EQ(RecordChanges(SamplePlayers()[i], players[i]), std::vector<FieldChange>{});
}

// A local door that dies with our terminal in raw mode leaves lordsim's terminal as it was.
TEST_F(LordsimTerminalTest, ADoorKilledInRawModeLeavesTheTerminalAsItWas) {
  WriteScript(lord.igmDir + "/gorswald", "stty raw -echo\nkill -KILL $$\n");
  const std::string before = dir.path() + "/before";
  const std::string after = dir.path() + "/after";
  ASSERT_TRUE(screen.Start("stty -g > " + before + "; " + LORDSIM_BINARY + " run " + lord.lordDir +
                           " 1 1; stty -g > " + after + ".tmp; mv " + after + ".tmp " + after +
                           "; exec sleep 600"));
  ASSERT_TRUE(screen.WaitFor([&](const std::string&) { return std::filesystem::exists(after); }))
      << screen.Capture();
  EXPECT_NE(screen.Capture().find("(killed by signal 9)"), std::string::npos) << screen.Capture();
  EXPECT_EQ(ReadTextFile(after), ReadTextFile(before));
}

// The data of a telnet stream, its negotiations taken out.
std::string TelnetData(const std::string& stream) {
  std::string data;
  auto onEvent = [](telnet_t*, telnet_event_t* event, void* out) {
    if (event->type == TELNET_EV_DATA)
      static_cast<std::string*>(out)->append(event->data.buffer, event->data.size);
  };
  telnet_t* telnet = telnet_init(nullptr, onEvent, 0, &data);
  telnet_recv(telnet, stream.data(), stream.size());
  telnet_free(telnet);
  return data;
}

// What the door's own console shows for the bytes it sent to the caller: all of them go
// through the console too, except the terminal question and the scrolling region and
// origin mode set when it was answered.
ScreenRows DoorConsoleView(const std::string& doorBytes) {
  std::string shown = TelnetData(doorBytes);
  for (const char* sent : {"\x1b[6n", "\x1b[1;24r", "\x1b[?6h"}) {
    size_t at = shown.find(sent);
    if (at != std::string::npos) shown.erase(at, std::string(sent).size());
  }
  const Platform saved = platform();
  DoorRun run;
  RunScope scope(run);
  platform().video = VideoMemory{};
  // Start-up leaves the screen blank in grey on black before the console starts.
  for (int row = 1; row <= VideoMemory::kRows; ++row)
    for (int col = 1; col <= VideoMemory::kColumns; ++col) platform().video.Put(row, col, ' ', 7);
  console().InitLocalConsole(run.session.forceColorCrtc);
  (void)console().LocalEcho(shown);
  ScreenRows view = VideoCells(platform().video, 24);
  platform() = saved;
  return view;
}

int AnnouncedPort(const std::string& output) {
  std::smatch match;
  if (!std::regex_search(output, match, std::regex("127\\.0\\.0\\.1 port ([0-9]+)"))) return -1;
  return std::stoi(match[1]);
}

TEST_F(LordsimTerminalTest, TelnetCallerSeesWhatTheDoorsOwnConsoleShows) {
  SpawnedProgram lordsim({LORDSIM_BINARY, "listen", lord.lordDir, "1", "1", "--once"});
  ASSERT_TRUE(lordsim.ReadUntil("; play with:", 30)) << lordsim.output();
  RecordingProxy proxy(AnnouncedPort(lordsim.output()));
  ASSERT_GE(proxy.port(), 0);
  ASSERT_TRUE(screen.Start("telnet 127.0.0.1 " + std::to_string(proxy.port())));

  // The pane and the door's console agree once the main menu is drawn in full.
  std::string difference = "the main menu never appeared";
  ScreenRows pane;
  auto sameLook = [&](const std::string& captured) {
    if (captured.find("uit (bum!)") == std::string::npos) return false;
    pane = PaneCells(captured, 24);
    return SameLook(pane, DoorConsoleView(proxy.DoorBytes()), &difference);
  };
  ASSERT_TRUE(screen.WaitFor(sameLook, PaneLook::kColoursInFull)) << difference << "\n"
                                                                  << screen.Capture();
  // The terminal answered the door's ANSI question: the title is in colour 10.
  EXPECT_EQ(pane[0][0], (ScreenCell{"G", 10, 0, false}));

  screen.Type("q");
  ASSERT_TRUE(screen.WaitForText("Really quit!?")) << screen.Capture();
  screen.Type("y");
  ASSERT_TRUE(screen.WaitForText("Returning to mundane and boring regular LORD..."))
      << screen.Capture();
  ProgramRun run = lordsim.Finish(60);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Bob is back from Gorsewald (exit code 0). Changes to the "
                            "record:\n  (no field changed)\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
