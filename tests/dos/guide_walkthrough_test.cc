// ctest label: dosbox
// The guide's DOSBox board, step by step (docs/SYSOP.md, sections 3.1 and 5.1), run as
// written: each block the guide marks is run, written or started in order, with the board's
// directory under a scratch one, the programs the build's, and the callers a test. systemd
// does not run here: a unit's ExecStart runs with its Environment as the shipped unit file
// says, and again after each end as its Restart= says. LORD's part in the board's batch is
// dos/board/START.BAT. Section 3.3's firewall rule is loaded into network namespaces of the
// test's own. A guide that no longer works fails here.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lord/text.h"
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
using Clock = std::chrono::steady_clock;
const std::string kEsc = "\x1b";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

// A block of the guide: what the comment before it says to do, and its text.
struct Block {
  std::string kind;  // run, file, lord, units, nft or skip
  std::string path;  // for a file
  std::string text;
};

// The marked blocks of the section whose heading starts `heading`, each an indented block
// after its marker.
std::vector<Block> MarkedBlocks(const std::string& guide, const std::string& heading) {
  const size_t start = guide.find("\n" + heading);
  if (start == std::string::npos) return {};
  const size_t end = guide.find("\n#", start + 1);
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

std::string Guide() { return ReadTextFile(SOURCE_DIR "/docs/SYSOP.md"); }

// A DOS batch as DOS keeps it, each line ended by CR LF.
std::string DosText(const std::string& text) {
  std::string dos;
  for (char c : text) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return dos;
}

// ---------------------------------------------------------------- the units

// A service unit of the source as systemd reads it: its [Service] settings, each key's
// values in order.
std::map<std::string, std::vector<std::string>> ServiceSettings(const std::string& path) {
  std::istringstream lines(ReadTextFile(path));
  std::map<std::string, std::vector<std::string>> settings;
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      section = line;
    } else if (section == "[Service]" && line.find('=') != std::string::npos) {
      settings[line.substr(0, line.find('='))].push_back(line.substr(line.find('=') + 1));
    }
  }
  return settings;
}

// What systemd makes of a setting's specifiers for an instance: %i the instance, %% a
// percent sign; the units use no other.
std::string Specified(const std::string& value, const std::string& instance) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    const char specifier = i + 1 < value.size() ? value[++i] : '\0';
    if (specifier == 'i') {
      out += instance;
    } else if (specifier == '%') {
      out += '%';
    } else {
      ADD_FAILURE() << "a specifier the test does not know: %" << specifier << " in " << value;
    }
  }
  return out;
}

// Whether systemd starts a unit again after a run that ended with `status` (waitpid's).
bool RestartsAfter(const std::string& policy, int status) {
  if (policy == "always") return true;
  if (policy == "on-failure") return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  EXPECT_EQ(policy, "no") << "a Restart= the test does not know";
  return false;
}

// RestartSec= in seconds: a number with s or ms, or none (seconds).
double Seconds(const std::string& value) {
  const double number = std::stod(value);
  return value.find("ms") != std::string::npos ? number / 1000 : number;
}

// One instance of a unit, run as systemd runs it: its ExecStart with its Environment over
// what systemd gives every service (HOME the home of the unit's user), started again
// RestartSec after each end as Restart= says, until the object goes. Its output goes to
// a log file, as to the journal.
class UnitLoop {
 public:
  struct Command {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // NAME=VALUE
    std::string restart;
    double restartSeconds = 0;
    std::string log;
  };

  explicit UnitLoop(Command command) : command_(std::move(command)) {
    thread_ = std::thread([this] { Loop(); });
  }
  ~UnitLoop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stopping_ = true;
      if (running_ > 0) kill(running_, SIGKILL);
    }
    thread_.join();
  }
  UnitLoop(const UnitLoop&) = delete;
  UnitLoop& operator=(const UnitLoop&) = delete;

  int starts() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return starts_;
  }
  pid_t running() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return running_;
  }
  // When the run before the current one ended (the last end, once that run is over).
  Clock::time_point lastEnd() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastEnd_;
  }
  std::string log() const { return ReadFileBytes(command_.log); }

 private:
  void Loop() {
    for (;;) {
      pid_t pid = -1;
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
        pid = running_ = Start();
        ++starts_;
      }
      int status = 0;
      waitpid(pid, &status, 0);
      {
        std::lock_guard<std::mutex> hold(mutex_);
        running_ = -1;
        lastEnd_ = Clock::now();
      }
      if (!RestartsAfter(command_.restart, status)) return;
      const Clock::time_point again =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(
                             std::chrono::duration<double>(command_.restartSeconds));
      while (Clock::now() < again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> hold(mutex_);
        if (stopping_) return;
      }
    }
  }

  pid_t Start() {
    std::vector<char*> argv;
    for (std::string& word : command_.argv) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (std::string& variable : command_.environment) environment.push_back(variable.data());
    environment.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(command_.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      const int none = open("/dev/null", O_RDONLY);
      dup2(none, STDIN_FILENO);
      execvpe(argv[0], argv.data(), environment.data());
      _exit(127);
    }
    return pid;
  }

  Command command_;
  mutable std::mutex mutex_;
  bool stopping_ = false;
  pid_t running_ = -1;
  int starts_ = 0;
  Clock::time_point lastEnd_;
  std::thread thread_;
};

// A variable of a running program's environment, empty when it has none.
std::string EnvironmentOf(pid_t pid, const std::string& name) {
  const std::string environ = ReadFileBytes("/proc/" + std::to_string(pid) + "/environ");
  std::istringstream variables(environ);
  for (std::string variable; std::getline(variables, variable, '\0');) {
    if (variable.rfind(name + "=", 0) == 0) return variable.substr(name.size() + 1);
  }
  return "";
}

// NAME=VALUE into an environment, in place of the variable's value there if it has one.
void SetVariable(std::vector<std::string>* environment, const std::string& variable) {
  const std::string name = variable.substr(0, variable.find('=') + 1);
  for (std::string& there : *environment) {
    if (there.rfind(name, 0) == 0) {
      there = variable;
      return;
    }
  }
  environment->push_back(variable);
}

// ---------------------------------------------------------------- the walk-through

class GuideWalkthrough : public ::testing::Test {
 protected:
  static constexpr int kNodes = 2;

  void SetUp() override {
    if (std::string(GORSBRIDGE_BINARY).empty()) GTEST_SKIP() << "gorsbridge is not built";
    board = root.path() + "/bbs";
    // DOS LORD as the board has it, in the guide's lowercase directory, with the drop files
    // LORD writes for a caller on COM1 of nodes 1 and 2; the module's directory is the
    // guide's to make.
    lord = MakeSampleLord(board);
    fs::remove_all(lord.igmDir);
    fs::rename(lord.lordDir, board + "/lord");
    lord.lordDir = board + "/lord";
    WriteInfo(1, 0);
    WriteInfo(2, 1);
    WriteNodeFile(lord.lordDir, 2, 4);
    fs::copy_file(SETCOM_COM, board + "/SETCOM.COM");
    fs::copy_file(WAITCALL_COM, board + "/WAITCALL.COM");
    playersBefore = ReadFileBytes(lord.lordDir + "/PLAYER.DAT");
    for (int node = 1; node <= kNodes; ++node) {
      callerPorts.push_back(std::make_unique<ReservedPort>());
      bridgePorts.push_back(std::make_unique<ReservedPort>());
    }
  }
  void TearDown() override {
    units.clear();
    if (HasFailure() && bridge) std::cerr << "gorsbridge said:\n" << bridge->output();
  }

  // INFO.<node> as LORD writes it for player `index` on COM1.
  void WriteInfo(int node, int index) {
    InfoFile info;
    info.recordIndex = index;
    info.name = TrimRight(lord.players.at(static_cast<size_t>(index)).playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "DIRECT";
    WriteInfoFile(lord.lordDir, node, info);
  }

  // The guide's text on this machine: the board and /etc and /var/lib under the scratch
  // directory, the installed programs the build's (DOSBox the machine's), free ports for
  // the nodes' two each, and the board's user this test's own.
  std::string Here(std::string text) const {
    // The ports first, at once: the scratch directory's name and the ports given may hold
    // the same digits.
    std::string ported;
    const std::regex guidePort("\\b(232[34]|555[56])\\b");
    auto from = std::sregex_iterator(text.begin(), text.end(), guidePort);
    size_t done = 0;
    for (auto it = from; it != std::sregex_iterator(); ++it) {
      const int number = std::stoi((*it)[1]);
      const int port = number < 5000 ? callerPort(number - 2322) : bridgePort(number - 5554);
      ported +=
          text.substr(done, static_cast<size_t>(it->position()) - done) + std::to_string(port);
      done = static_cast<size_t>(it->position() + it->length());
    }
    text = ported + text.substr(done);
    ReplaceAll(&text, "/srv/bbs", board);
    ReplaceAll(&text, "/etc/", root.path() + "/etc/");
    ReplaceAll(&text, "/var/lib/", root.path() + "/var/lib/");
    ReplaceAll(&text, "/usr/bin/dosbox", "dosbox");
    ReplaceAll(&text, "/usr/bin/", BUILD_DIR "/");
    ReplaceAll(&text, "sudo -u bbs ", "");
    ReplaceAll(&text, "-o bbs -g bbs ", "");
    return text;
  }
  int callerPort(int node) const { return callerPorts.at(static_cast<size_t>(node - 1))->port(); }
  int bridgePort(int node) const { return bridgePorts.at(static_cast<size_t>(node - 1))->port(); }

  void Run(const Block& block) {
    const std::string command = Here(block.text);
    ProgramRun run = RunProgram(
        {"bash", "-ec", "export PATH='" BUILD_DIR "':\"$PATH\"; " + command}, RunOptions{});
    EXPECT_EQ(run.status, 0) << command << run.output;
  }

  // The board's batch: LORD's part (dos/board/START.BAT) in the shape the guide gives, each
  // of the guide's lines but its REM there in the same order, the first first and the last
  // last.
  void WriteBatch(const Block& block) {
    const std::string standIn = ReadTextFile(SOURCE_DIR "/dos/board/START.BAT");
    std::vector<std::string> lines;
    std::istringstream in(standIn);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::istringstream guide(block.text);
    size_t at = 0;
    std::vector<std::string> wanted;
    for (std::string line; std::getline(guide, line);) {
      if (line.rfind("REM ", 0) == 0) continue;
      wanted.push_back(line);
      while (at < lines.size() && lines[at] != line) ++at;
      ASSERT_LT(at, lines.size()) << "dos/board/START.BAT lacks the guide's line " << line;
    }
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(lines.front(), wanted.front());
    EXPECT_EQ(lines.back(), wanted.back());
    WriteTextFile(Here(block.path), DosText(standIn));
  }
  // Its module line is the entry gorsinst added to 3RDPARTY.DAT, for the batch's node.
  void ExpectBatchRunsTheEntry() {
    std::optional<std::string> entry =
        FindModuleCommand(ReadLines(lord.lordDir + "/3RDPARTY.DAT"), "Gorsewald");
    ASSERT_TRUE(entry) << "gorsinst added no entry";
    std::string line = *entry;
    ReplaceAll(&line, "*", "%1");
    EXPECT_NE(ReadTextFile(SOURCE_DIR "/dos/board/START.BAT").find("\n" + line + "\n"),
              std::string::npos)
        << "START.BAT does not run " << *entry;
  }

  // The bridge as the drop-in's last ExecStart runs it; a bridge already running is
  // stopped first, as systemctl restart does.
  void StartBridge(const std::string& dropIn) {
    std::string command;
    for (const std::string& line : ReadLinesOf(dropIn)) {
      if (line.rfind("ExecStart=", 0) == 0 && line.size() > 10) command = line.substr(10);
    }
    ASSERT_FALSE(command.empty()) << dropIn;
    if (bridge) {
      kill(bridge->pid(), SIGTERM);
      bridgeLog += bridge->Finish(15).output;
    }
    const std::vector<std::string> argv = Words(Here(command));
    bridge = std::make_unique<SpawnedProgram>(argv);
    ASSERT_TRUE(bridge->ReadUntil(", drives ", 10)) << bridge->output();
    for (size_t i = 0; i + 1 < argv.size(); ++i) {
      if (argv[i] != "--dosbox") continue;
      const int node = std::stoi(argv[i + 1].substr(argv[i + 1].find("node") + 4));
      EXPECT_NE(bridge->output().find("dialling 127.0.0.1:" + std::to_string(bridgePort(node))),
                std::string::npos)
          << bridge->output();
    }
  }
  static std::vector<std::string> ReadLinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // `systemctl enable --now UNIT...`: each gorswald-dosbox@<node> of the block started as
  // its unit file has systemd start it.
  void StartUnits(const Block& block) {
    const std::vector<std::string> words = Words(block.text);
    ASSERT_GE(words.size(), 4u);
    EXPECT_EQ(words[0] + " " + words[1] + " " + words[2], "systemctl enable --now");
    for (size_t i = 3; i < words.size(); ++i) {
      const std::string prefix = "gorswald-dosbox@";
      ASSERT_EQ(words[i].rfind(prefix, 0), 0u) << words[i];
      const std::string instance = words[i].substr(prefix.size());
      StartUnit(SOURCE_DIR "/dos/board/gorswald-dosbox@.service", std::stoi(instance), instance);
    }
  }
  void StartUnit(const std::string& file, int node, const std::string& instance) {
    auto settings = ServiceSettings(file);
    ASSERT_EQ(settings["ExecStart"].size(), 1u);
    UnitLoop::Command command;
    command.argv = Words(Here(Specified(settings["ExecStart"][0], instance)));
    // What systemd gives a service of User=bbs, whose home is the board's directory.
    command.environment = {"PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                           "HOME=" + board, "LANG=C.UTF-8"};
    for (const std::string& line : settings["Environment"]) {
      for (const std::string& variable : Words(Here(Specified(line, instance))))
        SetVariable(&command.environment, variable);
    }
    for (const std::string& line : settings["StateDirectory"]) {
      for (const std::string& dir : Words(Specified(line, instance)))
        fs::create_directories(root.path() + "/var/lib/" + dir);
    }
    ASSERT_EQ(settings["Restart"].size(), 1u);
    command.restart = settings["Restart"][0];
    command.restartSeconds =
        settings["RestartSec"].empty() ? 0.1 : Seconds(settings["RestartSec"][0]);
    command.log = root.path() + "/dosbox-" + instance + ".log";
    units[node] = std::make_unique<UnitLoop>(command);
  }

  void FollowTheGuide() {
    const std::string guide = Guide();
    std::vector<Block> blocks = MarkedBlocks(guide, "### 3.1 ");
    ASSERT_GE(blocks.size(), 10u) << "section 3.1 has lost its marked steps";
    const std::vector<Block> secondNode = MarkedBlocks(guide, "### 5.1 ");
    ASSERT_GE(secondNode.size(), 4u) << "section 5.1 has lost its marked steps";
    blocks.insert(blocks.end(), secondNode.begin(), secondNode.end());
    for (const Block& block : blocks) {
      SCOPED_TRACE(block.kind + " " + block.path + ": " + block.text);
      if (block.kind == "run") {
        Run(block);
      } else if (block.kind == "file") {
        const std::string path = Here(block.path);
        fs::create_directories(fs::path(path).parent_path());
        WriteTextFile(path, Here(block.text));
        if (block.path.find("gorsbridge.service.d") != std::string::npos) StartBridge(block.text);
      } else if (block.kind == "lord") {
        WriteBatch(block);
      } else if (block.kind == "units") {
        StartUnits(block);
      } else {
        ASSERT_EQ(block.kind, "skip");
      }
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    ASSERT_TRUE(bridge) << "the walk-through starts no bridge";
    ASSERT_EQ(units.size(), static_cast<size_t>(kNodes)) << "the walk-through starts no node";
    ExpectBatchRunsTheEntry();
  }

  // A caller connected to a node's COM1, let in by the batch (an answer to its telnet
  // offer, as a telnet client's), at the module's main menu.
  void ReachMainMenu(LineCaller& caller) {
    ASSERT_TRUE(caller.ReadUntil("\xff\xfb\x01", 15)) << caller.received;
    caller.received.clear();
    caller.Send("\xff\xfd\x01");
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[6n", 30)) << caller.received << bridge->output();
    caller.Send(kEsc + "[24;1R");
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 15)) << caller.received;
  }
  // A key once the screen before it is complete, then the text that key must bring.
  static void Press(LineCaller& caller, const std::string& key, const std::string& awaited) {
    usleep(150000);
    caller.received.clear();
    caller.Send(key);
    ASSERT_TRUE(caller.ReadUntil(awaited, 15)) << "after " << key << ": " << caller.received;
  }
  // From the main menu: a licence bought, back in the Hunting Menu.
  static void BuyLicence(LineCaller& caller) {
    Press(caller, "g", "Hunting Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press(caller, "h", "Supplies/Aides Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press(caller, "l", "Do you want to purchase a license?");
    Press(caller, "y", "nAiL a KeY to cOnTiNuE");
    Press(caller, " ", "Supplies/Aides Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press(caller, "q", "Hunting Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  }
  static void QuitFromHuntingMenu(LineCaller& caller) {
    Press(caller, "q", "uit (bum!)");
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 10));
    Press(caller, "q", "Really quit!?");
    Press(caller, "y", "Have Fun!  ;)");
  }

  std::string Record(int index) const {
    return ReadFileBytes(lord.lordDir + "/PLAYER.DAT")
        .substr(static_cast<size_t>(index) * kRecordSize, kRecordSize);
  }
  std::string RecordBefore(int index) const {
    return playersBefore.substr(static_cast<size_t>(index) * kRecordSize, kRecordSize);
  }
  std::vector<FieldChange> LicenceBought(int index) const {
    const PlayerRecord& before = lord.players.at(static_cast<size_t>(index));
    return {
        {"gold", std::to_string(before.gold), std::to_string(before.gold - 25)},
        {"experience", std::to_string(before.experience), std::to_string(before.experience + 250)}};
  }
  // The run under way of node `node`'s unit is its `run`th (from 1), within `seconds`.
  bool UnitAtRun(int node, int run, int seconds) {
    return PollUntil([&] { return units[node]->starts() == run && units[node]->running() > 0; },
                     seconds);
  }

  TempDir root;
  std::string board;
  SampleLord lord;
  std::string playersBefore;
  std::vector<std::unique_ptr<ReservedPort>> callerPorts;
  std::vector<std::unique_ptr<ReservedPort>> bridgePorts;
  std::unique_ptr<SpawnedProgram> bridge;
  std::string bridgeLog;  // of the bridges stopped before this one
  std::map<int, std::unique_ptr<UnitLoop>> units;
};

// Node 1 serves two callers in a row, one per DOSBox run, while node 2 serves a third: the
// first buys a licence and quits, the second and node 2's caller buy one and hang up in the
// Hunting Menu at once, and each hang-up is saved within seconds, as DOSBox shows it to the
// first caller of a run. After every caller the unit starts DOSBox afresh, with its own
// HOME, so DOSBox leaves nothing in the board's directory.
TEST_F(GuideWalkthrough, TwoCallersInARowOnNodeOneAndOneOnNodeTwoAllSaved) {
  FollowTheGuide();
  if (HasFatalFailure() || HasNonfatalFailure()) return;
  ASSERT_TRUE(UnitAtRun(1, 1, 10) && UnitAtRun(2, 1, 10)) << units[1]->log();
  for (int node = 1; node <= kNodes; ++node) {
    const pid_t dosbox = units[node]->running();
    // Once the unit's program runs, its environment in place: until then the process is
    // the test's.
    ASSERT_TRUE(PollUntil(
        [&] {
          return ReadFileBytes("/proc/" + std::to_string(dosbox) + "/comm") == "dosbox\n" &&
                 !EnvironmentOf(dosbox, "PATH").empty();
        },
        10));
    EXPECT_EQ(EnvironmentOf(dosbox, "HOME"),
              root.path() + "/var/lib/gorswald-dosbox/" + std::to_string(node));
    EXPECT_EQ(EnvironmentOf(dosbox, "SDL_VIDEODRIVER"), "dummy");
    EXPECT_EQ(EnvironmentOf(dosbox, "SDL_AUDIODRIVER"), "dummy");
  }

  LineCaller nodeTwo;
  ASSERT_TRUE(nodeTwo.Connect(callerPort(2), 10));
  ReachMainMenu(nodeTwo);
  LineCaller first;
  ASSERT_TRUE(first.Connect(callerPort(1), 10));
  ReachMainMenu(first);
  BuyLicence(first);
  QuitFromHuntingMenu(first);
  ASSERT_TRUE(PollUntil([&] { return PathExists(board + "/BACK1.TXT"); }, 15))
      << "LORD did not get its caller back";
  EXPECT_EQ(RecordChanges(lord.players[0], ReadPlayers(lord.lordDir + "/PLAYER.DAT")[0]),
            LicenceBought(0));
  // The batch ends DOSBox, and the line with it; the unit starts the next run.
  ASSERT_TRUE(UnitAtRun(1, 2, 15)) << units[1]->log();
  // LORD writes INFO.1 anew for the next caller.
  WriteInfo(1, 2);
  fs::remove(board + "/BACK1.TXT");

  LineCaller second;
  const Clock::time_point ended = units[1]->lastEnd();
  ASSERT_TRUE(second.Connect(callerPort(1), 30));
  const double restartGap = SecondsSince(ended);
  ReachMainMenu(second);
  BuyLicence(second);
  BuyLicence(nodeTwo);
  if (HasFatalFailure()) return;

  // Both hang up in the Hunting Menu: each visit saved within seconds, not at the
  // keyboard time-out minutes later.
  second.HangUp();
  nodeTwo.HangUp();
  const Clock::time_point hungUp = Clock::now();
  std::map<int, double> savedAfter;  // player index to seconds
  PollUntil(
      [&] {
        for (int index : {2, 1}) {
          if (savedAfter.count(index) == 0 && Record(index) != RecordBefore(index))
            savedAfter[index] = SecondsSince(hungUp);
        }
        return savedAfter.size() == 2;
      },
      30);
  ASSERT_EQ(savedAfter.size(), 2u) << "a hang-up was not saved within 30 s";
  std::cout << "hang-up to save: node 1's second caller " << savedAfter[2] << " s, node 2's "
            << savedAfter[1] << " s (both at once); DOSBox's restart, the end of a run to the "
            << "next taking a caller: " << restartGap << " s\n";
  EXPECT_LT(savedAfter[2], 10.0);
  EXPECT_LT(savedAfter[1], 10.0);

  // Each node's batch ended DOSBox after its caller, and the unit started the next run.
  EXPECT_TRUE(UnitAtRun(1, 3, 15)) << units[1]->log();
  EXPECT_TRUE(UnitAtRun(2, 2, 15)) << units[2]->log();
  const std::vector<PlayerRecord> players = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  for (int index = 0; index < static_cast<int>(players.size()); ++index) {
    if (index <= 2) {
      EXPECT_EQ(RecordChanges(lord.players[static_cast<size_t>(index)],
                              players[static_cast<size_t>(index)]),
                LicenceBought(index))
          << "player " << index;
    } else {
      EXPECT_EQ(Record(index), RecordBefore(index)) << "player " << index << " was touched";
    }
  }
  const std::string errors = ReadFileBytes(board + "/gorswald/VORNIK.ERR");
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 2) << errors;
  EXPECT_NE(errors.find("Carrier Lost!!, Terminating..."), std::string::npos) << errors;
  kill(bridge->pid(), SIGTERM);
  const std::string log = bridgeLog + bridge->Finish(15).output;
  const auto visit = [&](int node, int index, const std::string& end) {
    return std::regex_search(
        log, std::regex("node " + std::to_string(node) + ", player \"" +
                        TrimRight(lord.players[static_cast<size_t>(index)].playerName) +
                        "\", [^\\n]*: " + end));
  };
  EXPECT_TRUE(visit(1, 0, "quit\\n")) << log;
  EXPECT_TRUE(visit(1, 2, "carrier: the caller hung up\\n")) << log;
  EXPECT_TRUE(visit(2, 1, "carrier: the caller hung up\\n")) << log;
  for (const char* dotfiles : {"/.dosbox", "/.config"})
    EXPECT_FALSE(PathExists(board + dotfiles)) << dotfiles;
}

// ---------------------------------------------------------------- the firewall

// A network namespace of the test's own, with its loopback up; gone with the object.
class Namespace {
 public:
  explicit Namespace(const std::string& name) : name_(name) {
    ok_ = RunProgram({"ip", "netns", "add", name_}, "").status == 0 &&
          In({"ip", "link", "set", "lo", "up"}).status == 0;
  }
  ~Namespace() { RunProgram({"ip", "netns", "delete", name_}, ""); }
  Namespace(const Namespace&) = delete;
  Namespace& operator=(const Namespace&) = delete;
  bool ok() const { return ok_; }
  const std::string& name() const { return name_; }
  ProgramRun In(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"ip", "netns", "exec", name_});
    return RunProgram(argv, "");
  }
  std::vector<std::string> Prefix() const { return {"ip", "netns", "exec", name_}; }

 private:
  std::string name_;
  bool ok_ = false;
};

// Debian's user nobody and group nogroup.
const std::string kNobody = "65534";

// Whether a TCP connection from inside `from` (as user `as`, or root) reaches host:port.
bool Reaches(const Namespace& from, const std::string& host, int port, const std::string& as = "") {
  std::vector<std::string> argv = {"timeout", "5", "bash", "-c",
                                   "exec 3<>/dev/tcp/" + host + "/" + std::to_string(port)};
  if (!as.empty())
    argv.insert(argv.begin(),
                {"setpriv", "--reuid=" + as, "--regid=" + as, "--clear-groups", "--"});
  return from.In(argv).status == 0;
}

// DOSBox's port takes the next connection only once it has seen the last one close.
bool ReachesSoon(const Namespace& from, const std::string& host, int port,
                 const std::string& as = "") {
  return PollUntil([&] { return Reaches(from, host, port, as); }, 5);
}

// The rule of section 3.3 keeps DOSBox 0.74's ports, which it opens on every address, to the
// host and each COM2 to the bridge's user. DOSBox runs each node's serial lines of the
// guide in a namespace of its own ("the board"), a second namespace on a veth link is
// another host, and nobody stands in for the bridge's user bbs.
TEST(GuideFirewall, KeepsEveryNodesPortsToThisHostAndComTwoToTheBridgesUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root, for network namespaces";
  for (const char* tool : {"ip", "nft", "setpriv"}) {
    if (RunProgram({"sh", "-c", std::string("command -v ") + tool}, "").status != 0)
      GTEST_SKIP() << tool << " is not installed (./test installs nftables and iproute2)";
  }
  const std::string guide = Guide();
  const std::vector<Block> rules = MarkedBlocks(guide, "### 3.3 ");
  ASSERT_EQ(rules.size(), 1u) << "section 3.3 has lost its marked rule";
  ASSERT_EQ(rules[0].kind, "nft");

  const std::string tag = std::to_string(getpid());
  Namespace host("gors-fw-host-" + tag);
  Namespace far("gors-fw-far-" + tag);
  ASSERT_TRUE(host.ok() && far.ok()) << "network namespaces cannot be made here";
  const std::string hostEnd = "gfh" + tag;
  const std::string farEnd = "gff" + tag;
  ASSERT_EQ(RunProgram({"ip", "link", "add", hostEnd, "netns", host.name(), "type", "veth", "peer",
                        "name", farEnd, "netns", far.name()},
                       "")
                .status,
            0);
  ASSERT_EQ(host.In({"ip", "addr", "add", "10.231.0.1/24", "dev", hostEnd}).status, 0);
  ASSERT_EQ(host.In({"ip", "link", "set", hostEnd, "up"}).status, 0);
  ASSERT_EQ(far.In({"ip", "addr", "add", "10.231.0.2/24", "dev", farEnd}).status, 0);
  ASSERT_EQ(far.In({"ip", "link", "set", farEnd, "up"}).status, 0);

  // Each node's DOSBox with the guide's serial lines and ports, no batch: it sits and
  // listens.
  TempDir scratch;
  std::vector<std::unique_ptr<SpawnedProgram>> dosboxes;
  std::vector<int> callerPorts;
  std::vector<int> bridgePorts;
  std::vector<Block> files = MarkedBlocks(guide, "### 3.1 ");
  const std::vector<Block> secondNode = MarkedBlocks(guide, "### 5.1 ");
  files.insert(files.end(), secondNode.begin(), secondNode.end());
  for (const Block& block : files) {
    if (block.kind != "file" || block.path.find("/node") == std::string::npos) continue;
    const std::string conf = scratch.path() + "/" + fs::path(block.path).filename().string();
    WriteTextFile(conf, block.text.substr(0, block.text.find("[autoexec]")));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(
        block.text, found,
        std::regex("serial1=[^\\n]* port:(\\d+)[^\\n]*\\nserial2=[^\\n]* port:(\\d+)")))
        << block.text;
    callerPorts.push_back(std::stoi(found[1]));
    bridgePorts.push_back(std::stoi(found[2]));
    std::vector<std::string> argv = host.Prefix();
    argv.insert(argv.end(), {"env", "HOME=" + scratch.path(), "SDL_VIDEODRIVER=dummy",
                             "SDL_AUDIODRIVER=dummy", "dosbox", "-conf", conf});
    dosboxes.push_back(std::make_unique<SpawnedProgram>(argv));
  }
  ASSERT_EQ(dosboxes.size(), 2u) << "the guide configures no two nodes";
  std::vector<int> ports = callerPorts;
  ports.insert(ports.end(), bridgePorts.begin(), bridgePorts.end());
  for (int port : ports) {
    ASSERT_TRUE(PollUntil([&] { return Reaches(far, "10.231.0.1", port); }, 20))
        << "DOSBox does not listen on every address on port " << port;
  }

  std::string rule = rules[0].text;
  ReplaceAll(&rule, "\"bbs\"", "\"nobody\"");
  const std::string file = scratch.path() + "/gorsewald.nft";
  WriteTextFile(file, rule);
  // Loaded twice, as after a change: the second load replaces the first.
  for (int load = 0; load < 2; ++load) {
    ProgramRun nft = host.In({"nft", "-f", file});
    ASSERT_EQ(nft.status, 0) << nft.output;
  }
  const std::string ruleset = host.In({"nft", "list", "ruleset"}).output;
  const std::regex rejects("reject with tcp reset");
  EXPECT_EQ(std::distance(std::sregex_iterator(ruleset.begin(), ruleset.end(), rejects),
                          std::sregex_iterator()),
            2)
      << "the second load added to the first:\n"
      << ruleset;

  for (int port : ports) {
    SCOPED_TRACE("port " + std::to_string(port));
    EXPECT_FALSE(Reaches(far, "10.231.0.1", port)) << "another host still reaches it";
  }
  for (int port : callerPorts) {
    SCOPED_TRACE("caller port " + std::to_string(port));
    EXPECT_TRUE(ReachesSoon(host, "127.0.0.1", port));
    EXPECT_TRUE(ReachesSoon(host, "127.0.0.1", port, kNobody));
  }
  for (int port : bridgePorts) {
    SCOPED_TRACE("bridge port " + std::to_string(port));
    EXPECT_TRUE(ReachesSoon(host, "127.0.0.1", port, kNobody));
    EXPECT_TRUE(ReachesSoon(host, "10.231.0.1", port, kNobody));
    EXPECT_FALSE(Reaches(host, "127.0.0.1", port)) << "root reaches it";
    EXPECT_FALSE(Reaches(host, "10.231.0.1", port)) << "root reaches it by the host's address";
  }
}

}  // namespace
