// ctest label: dosbox
// The whole chain on one machine: a caller on DOSBox's COM1, LORD's part played by a
// batch file, GORSWALD.EXE relaying to COM2, gorsbridge running the real module. Every
// visit of a boot reaches the module whichever way COM2 is set: listening for gorsbridge
// --connect, or dialling a listening gorsbridge (DOSBox 0.74 dials once a session, and the
// bridge keeps that connection).

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "kit/files/player_record.h"
#include "kit/state/door_session.h"
#include "lordsim/record_changes.h"
#include "tests/dos/dos_board.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kEsc = "\x1b";
using Clock = std::chrono::steady_clock;

class BoardChain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(GORSBRIDGE_BINARY).empty()) GTEST_SKIP() << "gorsbridge is not built";
    playersBefore = ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT");
  }

  // gorsbridge with drive C: mapped, serving `how` (--port 0, or --connect HOST:PORT).
  void StartBridge(const std::vector<std::string>& how) {
    std::vector<std::string> argv = {GORSBRIDGE_BINARY};
    argv.insert(argv.end(), how.begin(), how.end());
    argv.insert(argv.end(), {"--drive", "C=" + drive.root(), "--door", GORSWALD_BINARY});
    bridge = std::make_unique<SpawnedProgram>(argv);
    ASSERT_TRUE(bridge->ReadUntil(", drives ", 10)) << bridge->output();
  }

  // The caller answers LORD's telnet offer (WAITCALL /TELNET), as a telnet client does, and
  // is let in.
  void Answer() {
    ASSERT_TRUE(caller.ReadUntil("\xff\xfb\x01", 15)) << caller.received;
    caller.received.clear();
    caller.Send("\xff\xfd\x01");
  }
  // ANSI detection answered, then the main menu.
  void ReachMainMenu() {
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[6n", 15)) << caller.received;
    caller.Send(kEsc + "[24;1R");
    ASSERT_TRUE(caller.ReadUntil("Choice", 15)) << caller.received;
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 10)) << caller.received;
  }
  // A key once the screen before it is complete (the module drops keys typed ahead of
  // its prompt), then the text that key must bring.
  void Press(const std::string& key, const std::string& awaited) {
    usleep(150000);
    caller.received.clear();
    caller.Send(key);
    ASSERT_TRUE(caller.ReadUntil(awaited, 15)) << "after " << key << ": " << caller.received;
  }
  // From the main menu: a hunting licence bought, back at the menu of supplies.
  void BuyLicence() {
    Press("g", "Hunting Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press("h", "Supplies/Aides Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press("l", "Do you want to purchase a license?");
    Press("y", "nAiL a KeY to cOnTiNuE");
    Press(" ", "Supplies/Aides Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  }
  // The same, then out of the module.
  void BuyLicenceAndQuit() {
    BuyLicence();
    if (HasFatalFailure()) return;
    Press("q", "Hunting Menu");
    ASSERT_TRUE(caller.ReadUntil("Choice", 10));
    Press("q", "uit (bum!)");
    ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 10));
    Press("q", "Really quit!?");
    Press("y", "Have Fun!  ;)");
  }
  bool BackInBatch(int seconds, const std::string& marker = "BACK") {
    return PollUntil([&] { return PathExists(drive.root() + "/" + marker + ".TXT"); }, seconds);
  }
  // The records of these players (by index) changed exactly by `expected`, every other
  // byte of PLAYER.DAT as it was.
  void ExpectOnlyThoseChanged(const std::map<int, std::vector<FieldChange>>& expected) {
    const std::string after = ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT");
    ASSERT_EQ(after.size(), playersBefore.size());
    const std::vector<PlayerRecord> players = ReadPlayers(drive.lord.lordDir + "/PLAYER.DAT");
    for (size_t index = 0; index < players.size(); ++index) {
      auto changes = expected.find(static_cast<int>(index));
      if (changes == expected.end()) {
        EXPECT_EQ(after.substr(index * kRecordSize, kRecordSize),
                  playersBefore.substr(index * kRecordSize, kRecordSize))
            << "player " << index << "'s record was touched";
      } else {
        EXPECT_EQ(RecordChanges(drive.lord.players.at(index), players[index]), changes->second)
            << "player " << index;
      }
    }
  }
  void ExpectOnlyCallerChanged(const std::vector<FieldChange>& expected) {
    ExpectOnlyThoseChanged({{0, expected}});
  }
  std::vector<FieldChange> LicenceBought(int index) const {
    const PlayerRecord& before = drive.lord.players.at(static_cast<size_t>(index));
    return {
        {"gold", std::to_string(before.gold), std::to_string(before.gold - 25)},
        {"experience", std::to_string(before.experience), std::to_string(before.experience + 250)}};
  }

  // Node 1's INFO.1 for player `index` on COM1, in the drive's directory `dir`, for the
  // batch to copy into LORD's before that player's visit.
  void WriteNextInfo(const std::string& dir, int index) {
    InfoFile info;
    info.recordIndex = index;
    info.name = TrimRight(drive.lord.players.at(static_cast<size_t>(index)).playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "DIRECT";
    std::filesystem::create_directories(drive.root() + "/" + dir);
    WriteInfoFile(drive.root() + "/" + dir, 1, info);
  }
  // The players of the visits the bridge logged as quit on node 1, in order.
  static std::vector<std::string> QuitPlayers(const std::string& log) {
    const std::regex visit(
        "gorsbridge: node 1, player \"([^\"]+)\", from 127\\.0\\.0\\.1:\\d+, [^\\n]*: quit\\n");
    std::vector<std::string> players;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), visit);
         it != std::sregex_iterator(); ++it)
      players.push_back((*it)[1]);
    return players;
  }
  std::vector<std::string> PlayerNames(size_t count) const {
    std::vector<std::string> names;
    for (size_t index = 0; index < count; ++index)
      names.push_back(TrimRight(drive.lord.players[index].playerName));
    return names;
  }

  BoardDrive drive;
  std::string playersBefore;
  std::unique_ptr<SpawnedProgram> bridge;
  std::unique_ptr<DosBox> box;
  LineCaller caller;
};

// gorsbridge listens; DOSBox's COM2 dials it when the relay first raises DTR.
class BoardVisit : public BoardChain {
 protected:
  void SetUp() override {
    BoardChain::SetUp();
    if (IsSkipped()) return;
    StartBridge({"--port", "0"});
    std::smatch port;
    const std::string said = bridge->output();
    ASSERT_TRUE(std::regex_search(said, port, std::regex(" port (\\d+)"))) << said;
    box = std::make_unique<DosBox>(
        DosBoxSetup{drive.root(),
                    std::stoi(port[1]),
                    HostLink::kDialsHost,
                    {"SETCOM 3", drive.moduleCommand, "ECHO back > C:\\BACK.TXT"}});
    ASSERT_TRUE(caller.Connect(box->callerPort(), 10));
  }
};

TEST_F(BoardVisit, APurchaseIsSavedIntoLordsFilesAndTheBatchCarriesOn) {
  ReachMainMenu();
  BuyLicenceAndQuit();
  EXPECT_TRUE(BackInBatch(15)) << "control did not come back to the batch";
  EXPECT_EQ(box->WaitExit(10), 0);

  ExpectOnlyCallerChanged(LicenceBought(0));
  std::vector<std::string> info = ReadLines(drive.lord.lordDir + "/INFO.1");
  ASSERT_EQ(info.size(), 14u);
  EXPECT_TRUE(IsMinutesLeftAfterShortVisit(info[4], 45)) << info[4];
  EXPECT_FALSE(PathExists(drive.lord.igmDir + "/VORNIK.ERR"))
      << ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  ProgramRun run = bridge->Finish(0);
  EXPECT_NE(run.output.find("quit"), std::string::npos) << run.output;
}

TEST_F(BoardVisit, ACallerWhoHangsUpInTheShopLosesNothing) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("h", "Supplies/Aides Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  caller.HangUp();
  EXPECT_TRUE(BackInBatch(15)) << "control did not come back to the batch";
  EXPECT_EQ(box->WaitExit(10), 0);

  // The licence was bought before the line dropped: the lost carrier saves it.
  ExpectOnlyCallerChanged(LicenceBought(0));
  const std::string log = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
  ProgramRun run = bridge->Finish(0);
  EXPECT_NE(run.output.find("carrier"), std::string::npos) << run.output;
}

// COM2 listens (DOSBox nullmodem without server:) and gorsbridge --connect dials it, again
// after every visit: the visits of one boot all reach the module.
class DialOutBoard : public BoardChain {
 protected:
  void SetUp() override {
    BoardChain::SetUp();
    if (IsSkipped()) return;
    // The second visit is player 2's: LORD writes INFO.1 anew before it.
    WriteNextInfo("NEXT", 1);
    box = std::make_unique<DosBox>(
        DosBoxSetup{drive.root(),
                    hostPort.port(),
                    HostLink::kHostDials,
                    {"SETCOM 3", drive.moduleCommand, "ECHO back > C:\\BACK1.TXT",
                     "COPY C:\\NEXT\\INFO.1 C:\\LORD\\INFO.1", drive.moduleCommand,
                     "ECHO back > C:\\BACK2.TXT"}});
    StartBridge({"--connect", "127.0.0.1:" + std::to_string(hostPort.port())});
    ASSERT_TRUE(caller.Connect(box->callerPort(), 10));
  }

  ReservedPort hostPort;
};

TEST_F(DialOutBoard, TwoVisitsInOneBootEachSavedAndTheBatchCarriesOnAfterEach) {
  ReachMainMenu();
  BuyLicenceAndQuit();
  EXPECT_TRUE(BackInBatch(15, "BACK1")) << "control did not come back after the first visit";
  caller.received.clear();
  ReachMainMenu();
  BuyLicenceAndQuit();
  EXPECT_TRUE(BackInBatch(15, "BACK2")) << "control did not come back after the second visit";
  EXPECT_EQ(box->WaitExit(10), 0);

  ExpectOnlyThoseChanged({{0, LicenceBought(0)}, {1, LicenceBought(1)}});
  EXPECT_FALSE(PathExists(drive.lord.igmDir + "/VORNIK.ERR"))
      << ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  ProgramRun run = bridge->Finish(0);
  EXPECT_EQ(QuitPlayers(run.output), PlayerNames(2)) << run.output;
}

// Three visits in one boot, players 1, 2 and 3, whichever way COM2 is set. LORD's part waits
// for each caller (WAITCALL /TELNET: any answer to its telnet offer) and puts the next
// player's INFO.1 in place after each visit.
struct BootCase {
  const char* name;
  HostLink link;
  double firstCallerAfter;  // seconds after DOSBox started
};

void PrintTo(const BootCase& c, std::ostream* os) { *os << c.name; }

class OneBootBoard : public BoardChain, public ::testing::WithParamInterface<BootCase> {
 protected:
  static constexpr int kVisits = 3;

  void SetUp() override {
    BoardChain::SetUp();
    if (IsSkipped()) return;
    std::vector<std::string> batch = {"SETCOM 3"};
    for (int visit = 1; visit <= kVisits; ++visit) {
      batch.insert(batch.end(), {"WAITCALL /TELNET", drive.moduleCommand,
                                 "ECHO back > C:\\BACK" + std::to_string(visit) + ".TXT"});
      if (visit == kVisits) break;
      const std::string next = "NEXT" + std::to_string(visit + 1);
      WriteNextInfo(next, visit);
      batch.push_back("COPY C:\\" + next + "\\INFO.1 C:\\LORD\\INFO.1");
    }
    int port = hostPort.port();
    if (GetParam().link != HostLink::kHostDials) {
      StartBridge({"--port", "0"});
      std::smatch found;
      const std::string said = bridge->output();
      ASSERT_TRUE(std::regex_search(said, found, std::regex(" port (\\d+)"))) << said;
      port = std::stoi(found[1]);
    }
    box = std::make_unique<DosBox>(DosBoxSetup{drive.root(), port, GetParam().link, batch});
    booted = Clock::now();
    if (GetParam().link == HostLink::kHostDials)
      StartBridge({"--connect", "127.0.0.1:" + std::to_string(port)});
  }

  ReservedPort hostPort;
  Clock::time_point booted;
};

TEST_P(OneBootBoard, ThreeVisitsInARowEachReachTheModuleAndAreSaved) {
  std::this_thread::sleep_until(booted +
                                std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(GetParam().firstCallerAfter)));
  ASSERT_TRUE(caller.Connect(box->callerPort(), 10));
  for (int visit = 1; visit <= kVisits; ++visit) {
    SCOPED_TRACE("visit " + std::to_string(visit));
    Answer();
    ReachMainMenu();
    BuyLicenceAndQuit();
    ASSERT_TRUE(BackInBatch(15, "BACK" + std::to_string(visit)))
        << "control did not come back to the batch";
  }
  EXPECT_EQ(box->WaitExit(10), 0);

  ExpectOnlyThoseChanged({{0, LicenceBought(0)}, {1, LicenceBought(1)}, {2, LicenceBought(2)}});
  EXPECT_FALSE(PathExists(drive.lord.igmDir + "/VORNIK.ERR"))
      << ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  ProgramRun run = bridge->Finish(0);
  EXPECT_EQ(QuitPlayers(run.output), PlayerNames(kVisits)) << run.output;
  EXPECT_EQ(run.output.find(": refused: "), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Com2, OneBootBoard,
    ::testing::Values(BootCase{"ListensForTheBridge", HostLink::kHostDials, 0},
                      BootCase{"DialsTheBridgeWithDtr", HostLink::kDialsHost, 0},
                      // DOSBox dialled at boot; the first caller comes a minute later.
                      BootCase{"DialsTheBridgeAtBootCallerAMinuteLater", HostLink::kDialsHostOnce,
                               60}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that stops answering while its connection stays up (the machine hangs, the
// bridge is stopped): the keep-alives stop, the relay gives LORD its caller back within
// 5 s; a bridge started again serves the next visit of the same boot.
TEST_F(DialOutBoard, AHostThatVanishesMidVisitEndsTheRelayWithinFiveSeconds) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  kill(bridge->pid(), SIGSTOP);
  const Clock::time_point vanished = Clock::now();
  EXPECT_TRUE(BackInBatch(10, "BACK1")) << "the relay did not end";
  const double took = std::chrono::duration<double>(Clock::now() - vanished).count();
  EXPECT_LT(took, 5.0);
  // Not at once either: the caller's line and COM2's lines stayed up, only silence told.
  EXPECT_GT(took, 2.5);
  kill(bridge->pid(), SIGKILL);
  bridge->Finish(5);

  // The relay says hello for 5 s: a bridge started again at once answers the next.
  StartBridge({"--connect", "127.0.0.1:" + std::to_string(hostPort.port())});
  caller.received.clear();
  ReachMainMenu();
  Press("q", "Really quit!?");
  Press("y", "Have Fun!  ;)");
  EXPECT_TRUE(BackInBatch(15, "BACK2"));
  EXPECT_EQ(box->WaitExit(10), 0);
  // The door of the vanished visit lost its link: a lost carrier, saved as always.
  EXPECT_NE(ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR").find("Carrier Lost!!, Terminating..."),
            std::string::npos);
  ProgramRun run = bridge->Finish(0);
  EXPECT_NE(run.output.find(": quit\n"), std::string::npos) << run.output;
}

// The same freeze, but the bridge comes back while the next relay of the boot says hello
// on the connection the lost visit still held: the bridge knows the relay gave up on its
// silence, that door saves as for a hang-up (INFO.<node> left to LORD), and the new visit
// plays on at once, with no restart.
TEST_F(DialOutBoard, ABridgeThawedAfterTheRelayGaveUpServesTheNextVisitOfTheBoot) {
  ReachMainMenu();
  BuyLicence();
  kill(bridge->pid(), SIGSTOP);
  EXPECT_TRUE(BackInBatch(10, "BACK1")) << "the relay did not end";
  // The next relay's hellos wait in the frozen bridge's socket a while.
  usleep(1000000);
  kill(bridge->pid(), SIGCONT);

  caller.received.clear();
  ReachMainMenu();
  BuyLicenceAndQuit();
  EXPECT_TRUE(BackInBatch(15, "BACK2")) << "control did not come back after the second visit";
  EXPECT_EQ(box->WaitExit(10), 0);

  ExpectOnlyThoseChanged({{0, LicenceBought(0)}, {1, LicenceBought(1)}});
  const std::string errors = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  EXPECT_NE(errors.find("Carrier Lost!!, Terminating..."), std::string::npos) << errors;
  EXPECT_EQ(errors.find("bridge port"), std::string::npos) << errors;
  ProgramRun run = bridge->Finish(0);
  const std::string first = "player \"" + TrimRight(drive.lord.players[0].playerName) + "\"";
  const std::string second = "player \"" + TrimRight(drive.lord.players[1].playerName) + "\"";
  EXPECT_TRUE(std::regex_search(
      run.output,
      std::regex(first + ", [^\\n]*: carrier: the relay gave up, the host having been silent\\n")))
      << run.output;
  EXPECT_TRUE(std::regex_search(run.output, std::regex(second + ", [^\\n]*: quit\\n")))
      << run.output;
}

// DOSBox 0.74 shows no carrier on COM1 after a boot's first caller has hung up, so a later
// caller's hang-up could not be seen. On the guide's board (COM2 listening for gorsbridge
// --connect, LORD's part waiting for each caller) the second caller of a boot who picks the
// module is told it cannot be used on this line, and LORD carries on at once.
class SecondCallerBoard : public BoardChain {
 protected:
  void SetUp() override {
    BoardChain::SetUp();
    if (IsSkipped()) return;
    box = std::make_unique<DosBox>(DosBoxSetup{
        drive.root(),
        hostPort.port(),
        HostLink::kHostDials,
        {"SETCOM 3", "WAITCALL /TELNET", drive.moduleCommand, "ECHO back > C:\\BACK1.TXT",
         "WAITCALL /TELNET", drive.moduleCommand, "ECHO back > C:\\BACK2.TXT"}});
    StartBridge({"--connect", "127.0.0.1:" + std::to_string(hostPort.port())});
  }

  ReservedPort hostPort;
};

TEST_F(SecondCallerBoard, IsToldTheModuleCannotBeUsedOnThisLineAndNothingIsWritten) {
  ASSERT_TRUE(caller.Connect(box->callerPort(), 10));
  Answer();
  ReachMainMenu();
  BuyLicenceAndQuit();
  ASSERT_TRUE(BackInBatch(15, "BACK1")) << "control did not come back after the first visit";
  caller.HangUp();
  const std::string players = ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT");
  const std::string info = ReadFileBytes(drive.lord.lordDir + "/INFO.1");
  // The next caller comes once the bridge has closed the visit's connection (3 s after
  // its end) and dialled DOSBox again: the relay says N once, to whatever connection is up.
  usleep(5000000);

  ASSERT_TRUE(caller.Connect(box->callerPort(), 10));
  Answer();
  EXPECT_TRUE(caller.ReadUntil("\r\nGorsewald cannot be used on this line now.\r\n", 10))
      << caller.received;
  EXPECT_TRUE(BackInBatch(2, "BACK2")) << "LORD did not have the caller back at once";
  EXPECT_EQ(box->WaitExit(10), 0);

  EXPECT_EQ(ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT"), players);
  EXPECT_EQ(ReadFileBytes(drive.lord.lordDir + "/INFO.1"), info);
  ExpectOnlyCallerChanged(LicenceBought(0));
  const std::string errors = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  EXPECT_TRUE(std::regex_match(
      errors, std::regex("\\d\\d-\\d\\d-\\d{4}-\\d\\d:\\d\\d:\\d\\dNo carrier on the caller's "
                         "COM1 \\(DCD off, DSR off, CTS off, RI off\\): start the emulator "
                         "afresh for every caller \\(SYSOP\\.md, section 3\\.1\\)!!!, "
                         "Terminating\\.\\.\\.\r\n")))
      << errors;
  ProgramRun run = bridge->Finish(0);
  EXPECT_EQ(QuitPlayers(run.output), PlayerNames(1)) << run.output;
  EXPECT_TRUE(std::regex_search(
      run.output,
      std::regex("gorsbridge: node 1, player \"" + PlayerNames(1)[0] +
                 "\", from 127\\.0\\.0\\.1:\\d+, [^\\n]*: refused: no carrier on the caller's "
                 "COM1 \\(DCD off, DSR off, CTS off, RI off\\): start the emulator afresh for "
                 "every caller \\(SYSOP\\.md, section 3\\.1\\)\\n")))
      << run.output;
}

}  // namespace
