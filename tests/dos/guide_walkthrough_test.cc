// ctest label: dosbox
// The guide's DOSBox board, step by step (docs/SYSOP.md, section 3.1), run as written: each
// block the guide marks is run, written or started in order, with the board's directory
// under a scratch one, the programs the build's, and the caller a test. A guide that no
// longer works fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lord/third_party_dat.h"
#include "lordsim/record_changes.h"
#include "lordsim/sample_lord.h"
#include "tests/dos/dos_board.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
const std::string kEsc = "\x1b";

// A block of the walk-through: what the comment before it says to do, and its text.
struct Block {
  std::string kind;  // run, file, dosbox or skip
  std::string path;  // for a file
  std::string text;
};

// The marked blocks of section 3.1, each an indented block after its marker.
std::vector<Block> WalkthroughBlocks(const std::string& guide) {
  const size_t start = guide.find("### 3.1 ");
  const size_t end = guide.find("\n### ", start + 1);
  std::istringstream section(guide.substr(start, end - start));
  std::vector<Block> blocks;
  const std::regex marker("<!-- walkthrough: (\\w+) ?(\\S*) -->");
  std::smatch found;
  bool inBlock = false;
  for (std::string line; std::getline(section, line);) {
    if (std::regex_match(line, found, marker)) {
      blocks.push_back({found[1], found[2], ""});
      inBlock = true;
    } else if (inBlock && line.rfind("        ", 0) == 0) {
      blocks.back().text += line.substr(8) + "\n";
    } else if (inBlock && !line.empty()) {
      inBlock = false;
    }
  }
  return blocks;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

class GuideWalkthrough : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(GORSBRIDGE_BINARY).empty()) GTEST_SKIP() << "gorsbridge is not built";
    board = root.path() + "/bbs";
    // DOS LORD as the board has it, with node 1's drop file for a caller on COM1; the
    // module's directory is the guide's to make.
    lord = MakeSampleLord(board);
    fs::remove_all(lord.igmDir);
    InfoFile info;
    info.name = "Bob";
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "DIRECT";
    WriteInfoFile(lord.lordDir, 1, info);
    fs::copy_file(SETCOM_COM, board + "/SETCOM.COM");
  }

  // The guide's text on this machine: the board under the scratch directory, the installed
  // programs the build's, free ports for its two, and the board's user this test's own.
  std::string Here(std::string text) const {
    ReplaceAll(&text, "/srv/bbs", board);
    ReplaceAll(&text, "/etc/", root.path() + "/etc/");
    ReplaceAll(&text, "/usr/bin/", BUILD_DIR "/");
    ReplaceAll(&text, "2323", std::to_string(callerPort));
    ReplaceAll(&text, "5555", std::to_string(bridgePort));
    ReplaceAll(&text, "sudo -u bbs ", "");
    ReplaceAll(&text, "-o bbs -g bbs ", "");
    return text;
  }

  void Run(const Block& block) {
    const std::string command = Here(block.text);
    ProgramRun run = RunProgram(
        {"bash", "-ec", "export PATH='" BUILD_DIR "':\"$PATH\"; " + command}, RunOptions{});
    EXPECT_EQ(run.status, 0) << command << run.output;
  }

  // LORD's part in START.BAT, as the guide's configuration calls it: the line set as LORD
  // leaves it, then the module's entry from 3RDPARTY.DAT for node 1.
  void WriteLordsPart() {
    std::optional<std::string> entry =
        FindModuleCommand(ReadLines(lord.lordDir + "/3RDPARTY.DAT"), "Gorsewald");
    ASSERT_TRUE(entry) << "gorsinst added no entry";
    WriteTextFile(lord.lordDir + "/START.BAT", "C:\\SETCOM 3\r\n" + ReplaceNodeMarks(*entry, 1) +
                                                   "\r\nECHO back > C:\\BACK.TXT\r\n");
  }

  // The bridge as the drop-in's last ExecStart runs it.
  void StartBridge(const std::string& dropIn) {
    std::istringstream lines(dropIn);
    std::string command;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ExecStart=", 0) == 0 && line.size() > 10) command = line.substr(10);
    }
    ASSERT_FALSE(command.empty()) << dropIn;
    std::vector<std::string> argv;
    std::istringstream words(Here(command));
    for (std::string word; words >> word;) argv.push_back(word);
    bridge = std::make_unique<SpawnedProgram>(argv);
    ASSERT_TRUE(bridge->ReadUntil("dialling 127.0.0.1:" + std::to_string(bridgePort), 10))
        << bridge->output();
  }

  void Press(const std::string& key, const std::string& awaited) {
    usleep(150000);
    caller.received.clear();
    caller.Send(key);
    ASSERT_TRUE(caller.ReadUntil(awaited, 15)) << "after " << key << ": " << caller.received;
  }

  TempDir root;
  std::string board;
  SampleLord lord;
  ReservedPort callerPortHeld;
  ReservedPort bridgePortHeld;
  int callerPort = callerPortHeld.port();
  int bridgePort = bridgePortHeld.port();
  std::unique_ptr<SpawnedProgram> bridge;
  std::unique_ptr<SpawnedProgram> dosbox;
  LineCaller caller;
};

TEST_F(GuideWalkthrough, FromThePackageToACallerPlaying) {
  const std::vector<Block> blocks = WalkthroughBlocks(ReadTextFile(SOURCE_DIR "/docs/SYSOP.md"));
  ASSERT_GE(blocks.size(), 8u) << "the guide's walk-through has lost its marked steps";
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.kind + " " + block.path + ": " + block.text);
    if (block.kind == "run") {
      Run(block);
    } else if (block.kind == "file") {
      const std::string path = Here(block.path);
      fs::create_directories(fs::path(path).parent_path());
      WriteTextFile(path, Here(block.text));
      if (block.path.find("gorsbridge.service.d") != std::string::npos) StartBridge(block.text);
    } else if (block.kind == "dosbox") {
      WriteLordsPart();
      // exec env: DOSBox itself is the program the test ends, whatever the guide sets.
      dosbox = std::make_unique<SpawnedProgram>(std::vector<std::string>{
          "bash", "-c",
          "export HOME='" + root.path() + "' SDL_AUDIODRIVER=dummy; exec env " + Here(block.text)});
    } else {
      ASSERT_EQ(block.kind, "skip");
    }
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
  ASSERT_TRUE(bridge) << "the walk-through starts no bridge";
  ASSERT_TRUE(dosbox) << "the walk-through starts no DOSBox";

  // The caller, from LORD's menu into the module: a licence bought, then back to LORD.
  ASSERT_TRUE(caller.Connect(callerPort, 20));
  ASSERT_TRUE(caller.ReadUntil(kEsc + "[6n", 30)) << caller.received << bridge->output();
  caller.Send(kEsc + "[24;1R");
  ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 15)) << caller.received;
  Press("g", "Hunting Menu");
  Press("h", "Supplies/Aides Menu");
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  Press(" ", "Supplies/Aides Menu");
  Press("q", "Hunting Menu");
  Press("q", "uit (bum!)");
  Press("q", "Really quit!?");
  Press("y", "Have Fun!  ;)");
  EXPECT_TRUE(PollUntil([&] { return PathExists(board + "/BACK.TXT"); }, 15))
      << "LORD did not get its caller back";
  const PlayerRecord& before = lord.players[0];
  const PlayerRecord after = ReadPlayers(lord.lordDir + "/PLAYER.DAT")[0];
  EXPECT_EQ(RecordChanges(before, after),
            (std::vector<FieldChange>{
                {"gold", std::to_string(before.gold), std::to_string(before.gold - 25)},
                {"experience", std::to_string(before.experience),
                 std::to_string(before.experience + 250)}}));
  EXPECT_TRUE(bridge->ReadUntil("node 1, player \"Bob\"", 10)) << bridge->output();
}

}  // namespace
