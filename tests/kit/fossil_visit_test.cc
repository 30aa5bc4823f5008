// The real door serving a caller over a socket, as a Linux BBS hands one down.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "kit/session/door_session.h"
#include "tests/support/socket_caller.h"
#include "tools/sample_lord.h"

namespace {

const std::string kEsc = "\x1b";

class FossilVisit : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    lord_ = MakeSampleLord(root_);
    InfoFile info;
    info.name = TrimRight(lord_.players[0].playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "FOSSIL";
    WriteInfoFile(lord_.lordDir, 1, info);
    infoBefore_ = ReadTextFile(lord_.lordDir + "/INFO.1");
    caller_ = std::make_unique<SocketCaller>(
        GORSWALD_BINARY, std::vector<std::string>{"/CP" + lord_.igmDir, "/N1"}, lord_.lordDir);
  }
  void TearDown() override {
    caller_.reset();
    std::filesystem::remove_all(root_);
  }

  // ANSI detection answered, then the main menu complete.
  void ReachMainMenu() {
    ASSERT_TRUE(caller_->ReadUntil(kEsc + "[6n")) << caller_->received;
    caller_->Send(kEsc + "[24;1R");
    ASSERT_TRUE(caller_->ReadUntil("Choice")) << caller_->received;
    ASSERT_TRUE(caller_->ReadUntil(kEsc + "[21;29H")) << caller_->received;
  }

  // One key, then what it brings up; the door drops keys typed ahead of its prompt.
  void Press(const std::string& key, const std::string& awaited) {
    caller_->received.clear();
    // The door drops what arrives before it asks; give it the moment a person would.
    usleep(150000);
    caller_->Send(key);
    ASSERT_TRUE(caller_->ReadUntil(awaited)) << "after " << key << ": " << caller_->received;
  }

  // After start-up the module's directory is current, so the log lands there.
  std::string ErrorLog() const { return ReadTextFile(lord_.igmDir + "/VORNIK.ERR"); }

  PlayerRecord Saved() const { return ReadPlayers(lord_.lordDir + "/PLAYER.DAT").at(0); }

  std::string root_;
  SampleLord lord_;
  std::string infoBefore_;
  std::unique_ptr<SocketCaller> caller_;
};

TEST_F(FossilVisit, DetectionMenuPurchaseAndFarewellWriteThePlayerBack) {
  ReachMainMenu();
  const std::string& menu = caller_->received;
  EXPECT_NE(menu.find(kEsc + "[1;24r" + kEsc + "[?6h"), std::string::npos);
  EXPECT_NE(menu.find(kEsc + "[10;31H"), std::string::npos);
  EXPECT_NE(menu.find(kEsc + "[1;32mGorsewald v1.01\r\n"), std::string::npos);

  Press("g", "Hunting Menu");
  ASSERT_TRUE(caller_->ReadUntil("Choice"));
  Press("h", "Supplies/Aides Menu");
  ASSERT_TRUE(caller_->ReadUntil("Choice"));
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  Press(" ", "Supplies/Aides Menu");
  ASSERT_TRUE(caller_->ReadUntil("Choice"));
  Press("q", "Hunting Menu");
  ASSERT_TRUE(caller_->ReadUntil("Choice"));
  Press("q", "uit (bum!)");
  ASSERT_TRUE(caller_->ReadUntil(kEsc + "[21;29H"));
  Press("q", "Really quit!?");
  Press("y", "Have Fun!  ;)");
  EXPECT_EQ(caller_->WaitExit(), 0);

  PlayerRecord saved = Saved();
  EXPECT_EQ(saved.gold, lord_.players[0].gold - 25);
  EXPECT_EQ(saved.experience, lord_.players[0].experience + 250);
  std::vector<std::string> info = ReadLines(lord_.lordDir + "/INFO.1");
  ASSERT_EQ(info.size(), 14u);
  EXPECT_EQ(info[3], "FAIRY NO");
  EXPECT_EQ(info[4], "45");
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(FossilVisit, DroppedConnectionEndsWithCarrierLostAndThePlayerSaved) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  caller_->HangUp();
  EXPECT_EQ(caller_->WaitExit(5), 0);
  std::string log = ErrorLog();
  EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
  EXPECT_EQ(Saved().playerName, lord_.players[0].playerName);
  EXPECT_NE(ReadTextFile(lord_.lordDir + "/INFO.1"), "");
}

TEST_F(FossilVisit, HangUpSignalEndsWithCarrierLostWithinFiveSeconds) {
  ReachMainMenu();
  kill(caller_->pid(), SIGHUP);
  EXPECT_EQ(caller_->WaitExit(5), 0);
  EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating..."), std::string::npos);
}

TEST_F(FossilVisit, SilentTerminalIsServedInPlainText) {
  ASSERT_TRUE(caller_->ReadUntil(kEsc + "[6n"));
  ASSERT_TRUE(caller_->ReadUntil("\f", 6)) << caller_->received;
  ASSERT_TRUE(caller_->ReadUntil("Choice"));
  std::string afterClear = caller_->received.substr(caller_->received.find('\f'));
  EXPECT_EQ(afterClear.find(kEsc + "[1;"), std::string::npos);
  EXPECT_EQ(afterClear.find(kEsc + "[0;"), std::string::npos);
  caller_->HangUp();
  EXPECT_EQ(caller_->WaitExit(5), 0);
}

}  // namespace
