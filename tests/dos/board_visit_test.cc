// The whole chain on one machine: a caller on DOSBox's COM1, LORD's part played by a
// batch file, GORSWALD.EXE relaying to COM2, gorsbridge running the real module. DOSBox
// 0.74 dials the host once a session, so each visit is a boot of its own.

#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "kit/session/player_record.h"
#include "tests/dos/dos_board.h"
#include "tests/support/poll_until.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tools/record_changes.h"

namespace {

const std::string kEsc = "\x1b";

class BoardVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(GORSBRIDGE_BINARY).empty()) GTEST_SKIP() << "gorsbridge is not built";
    playersBefore = ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT");
    bridge = std::make_unique<SpawnedProgram>(
        std::vector<std::string>{GORSBRIDGE_BINARY, "--port", "0", "--drive", "C=" + drive.root(),
                                 "--door", GORSWALD_BINARY});
    ASSERT_TRUE(bridge->ReadUntil(" port ", 10)) << bridge->output();
    ASSERT_TRUE(bridge->ReadUntil(",", 5)) << bridge->output();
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
  bool BackInBatch(int seconds) {
    return PollUntil([&] { return PathExists(drive.root() + "/BACK.TXT"); }, seconds);
  }
  // The caller's record changed exactly by `expected`, every other byte of PLAYER.DAT
  // as it was.
  void ExpectOnlyCallerChanged(const std::vector<FieldChange>& expected) {
    const std::string after = ReadFileBytes(drive.lord.lordDir + "/PLAYER.DAT");
    ASSERT_EQ(after.size(), playersBefore.size());
    EXPECT_TRUE(after.compare(kRecordSize, std::string::npos, playersBefore, kRecordSize,
                              std::string::npos) == 0)
        << "another player's record was touched";
    EXPECT_EQ(
        RecordChanges(drive.lord.players[0], ReadPlayers(drive.lord.lordDir + "/PLAYER.DAT").at(0)),
        expected);
  }

  BoardDrive drive;
  std::string playersBefore;
  std::unique_ptr<SpawnedProgram> bridge;
  std::unique_ptr<DosBox> box;
  LineCaller caller;
};

TEST_F(BoardVisit, APurchaseIsSavedIntoLordsFilesAndTheBatchCarriesOn) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("h", "Supplies/Aides Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  Press(" ", "Supplies/Aides Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("q", "Hunting Menu");
  ASSERT_TRUE(caller.ReadUntil("Choice", 10));
  Press("q", "uit (bum!)");
  ASSERT_TRUE(caller.ReadUntil(kEsc + "[21;29H", 10));
  Press("q", "Really quit!?");
  Press("y", "Have Fun!  ;)");
  EXPECT_TRUE(BackInBatch(15)) << "control did not come back to the batch";
  EXPECT_EQ(box->WaitExit(10), 0);

  const PlayerRecord& before = drive.lord.players[0];
  ExpectOnlyCallerChanged(
      {{"gold", std::to_string(before.gold), std::to_string(before.gold - 25)},
       {"experience", std::to_string(before.experience), std::to_string(before.experience + 250)}});
  std::vector<std::string> info = ReadLines(drive.lord.lordDir + "/INFO.1");
  ASSERT_EQ(info.size(), 14u);
  EXPECT_EQ(info[4], "45");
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
  const PlayerRecord& before = drive.lord.players[0];
  ExpectOnlyCallerChanged(
      {{"gold", std::to_string(before.gold), std::to_string(before.gold - 25)},
       {"experience", std::to_string(before.experience), std::to_string(before.experience + 250)}});
  const std::string log = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
  ProgramRun run = bridge->Finish(0);
  EXPECT_NE(run.output.find("carrier"), std::string::npos) << run.output;
}

}  // namespace
