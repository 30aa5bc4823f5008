/*
 * Prepares a sample LORD installation in a temporary directory with the real set-up and install
 * programs, then runs gorsbridge on it as a child process. SetUp comes first, then StartBridge or
 * StartDialling; Connect needs the port that StartBridge reads from the program's output. The free
 * functions at the end play the door through a FakeRelay, matching text in the data it has
 * gathered from a given offset on.
 */
#include "tests/bridge/bridge_fixture.h"

#include <unistd.h>

#include <filesystem>

#include "kit/state/door_session.h"
#include "lord/third_party_dat.h"

namespace fs = std::filesystem;

namespace {
const std::string kEsc = "\x1b";
}

void BridgeTest::SetUp() {
  drive = dir.path() + "/c";
  ProgramRun setup = RunProgram({LORDSIM_BINARY, "setup", drive}, "");
  ASSERT_EQ(setup.status, 0) << setup.output;
  lord.lordDir = drive + "/LORD";
  lord.igmDir = drive + "/GORSWALD";
  lord.players = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  // Installed as a board's sysop does: the drives given, the directories as DOS sees them.
  const std::string answers = "C:\\LORD\nC:\\GORSWALD\nThe Bridge Lodge\nSam\nSysop\n\nY\n\n";
  ProgramRun install = RunProgram({GORSINST_BINARY, "--drive", "C=" + drive}, answers, lord.igmDir);
  ASSERT_EQ(install.status, 0) << install.output;
  // Last, since it needs lordDir and the players read above.
  WriteCallerInfo(1, 0);
}

void BridgeTest::TearDown() { bridge.reset(); }

void BridgeTest::StartBridge(const std::string& door) {
  bridge = std::make_unique<SpawnedProgram>(std::vector<std::string>{
      GORSBRIDGE_BINARY, "--port", "0", "--drive", "C=" + drive, "--door", door});
  // The whole first line: it may come in more than one piece.
  ASSERT_TRUE(bridge->ReadUntil(", door " + door + "\n", 10)) << bridge->output();
  // Port 0 lets the system choose a free port, so the number is taken from the output. stoi stops
  // at the first character that is no digit.
  const std::string marker = " port ";
  port = std::stoi(bridge->output().substr(bridge->output().find(marker) + marker.size()));
}

// Leaves `port` unset, so Connect is of no use with a bridge started this way.
void BridgeTest::StartDialling(const std::vector<int>& ports, const std::string& door) {
  std::vector<std::string> argv = {GORSBRIDGE_BINARY, "--drive", "C=" + drive, "--door", door};
  for (int dialled : ports) {
    argv.push_back("--connect");
    argv.push_back("127.0.0.1:" + std::to_string(dialled));
  }
  bridge = std::make_unique<SpawnedProgram>(argv);
  // The whole first line: it may come in more than one piece.
  ASSERT_TRUE(bridge->ReadUntil(", door " + door + "\n", 10)) << bridge->output();
}

// The index must be that of an existing player, or at() throws. A node file already there is kept
// as it is.
void BridgeTest::WriteCallerInfo(int node, int playerIndex, int comPort,
                                 const std::string& driver) {
  InfoFile info;
  info.recordIndex = playerIndex;
  info.name = TrimRight(lord.players.at(static_cast<size_t>(playerIndex)).playerName);
  info.comPort = comPort;
  info.baudRate = 38400;
  info.driver = driver;
  WriteInfoFile(lord.lordDir, node, info);
  if (!fs::exists(lord.lordDir + "/NODE" + std::to_string(node) + ".DAT"))
    WriteNodeFile(lord.lordDir, node, 4);
}

// Every '*' becomes the node number: a line such as "RUN.BAT /N*" gives " /N2" for node 2. Empty
// when no Gorsewald entry is found.
std::string BridgeTest::InstalledTail(int node) const {
  std::optional<std::string> line =
      FindModuleCommand(ReadLines(lord.lordDir + "/3RDPARTY.DAT"), "Gorsewald");
  if (!line) return "";
  std::string tail = line->substr(line->find(' '));  // DOS keeps the blank after the name
  for (size_t at; (at = tail.find('*')) != std::string::npos;)
    tail.replace(at, 1, std::to_string(node));
  return tail;
}

std::unique_ptr<FakeRelay> BridgeTest::Connect() const { return std::make_unique<FakeRelay>(port); }

bool BridgeTest::LogHas(const std::string& text, int seconds) {
  return bridge->ReadUntil(text, seconds);
}

// Directories are entered too, so comparing two results also shows an empty one made or removed.
std::map<std::string, std::string> BridgeTest::DriveContents() const {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(drive)) {
    contents[entry.path().string()] =
        entry.is_regular_file() ? ReadTextFile(entry.path().string()) : "(directory)";
  }
  return contents;
}

// Read from disk each time, not from lord.players, which keeps the state from before the door ran.
PlayerRecord BridgeTest::Saved(int index) const {
  return ReadPlayers(lord.lordDir + "/PLAYER.DAT").at(static_cast<size_t>(index));
}

// ESC[6n asks a terminal for its cursor position, and the reply says row 24, column 1. A failed
// ASSERT leaves only this function, not the calling test.
void ReachMainMenu(FakeRelay& relay, size_t from) {
  ASSERT_TRUE(relay.WaitData(kEsc + "[6n", 10, from)) << relay.data.substr(from);
  relay.SendData(kEsc + "[24;1R");
  ASSERT_TRUE(relay.WaitData("Choice", 10, from)) << relay.data.substr(from);
  ASSERT_TRUE(relay.WaitData(kEsc + "[21;29H", 10, from)) << relay.data.substr(from);
}

void Press(FakeRelay& relay, const std::string& key, const std::string& awaited) {
  usleep(150000);
  // Taken before the key is sent, so that text read earlier cannot pass for the answer.
  size_t from = relay.data.size();
  relay.SendData(key);
  ASSERT_TRUE(relay.WaitData(awaited, 10, from))
      << "after " << key << ": " << relay.data.substr(from);
}

void BuyLicence(FakeRelay& relay) {
  Press(relay, "g", "Hunting Menu");
  // Searching from the latest title finds a prompt that Press has already read along with it, but
  // not the "Choice" of an earlier menu.
  ASSERT_TRUE(relay.WaitData("Choice", 10, relay.data.rfind("Hunting Menu")));
  Press(relay, "h", "Supplies/Aides Menu");
  ASSERT_TRUE(relay.WaitData("Choice", 10, relay.data.rfind("Supplies/Aides Menu")));
  Press(relay, "l", "Do you want to purchase a license?");
  Press(relay, "y", "nAiL a KeY to cOnTiNuE");
  Press(relay, " ", "Supplies/Aides Menu");
  ASSERT_TRUE(relay.WaitData("Choice", 10, relay.data.rfind("Supplies/Aides Menu")));
}
