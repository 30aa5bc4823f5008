// ctest label: processes
// The real door serving a caller over a socket, as a Linux BBS hands one down.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>

#include "tests/support/door_over_socket.h"
#include "tests/support/programs.h"

namespace {

const std::string kEsc = "\x1b";

using FossilVisit = DoorOverSocket;

TEST_F(FossilVisit, DetectionMenuPurchaseAndFarewellWriteThePlayerBack) {
  ReachMainMenu();
  const std::string& menu = caller->received;
  EXPECT_NE(menu.find(kEsc + "[1;24r" + kEsc + "[?6h"), std::string::npos);
  EXPECT_NE(menu.find(kEsc + "[10;31H"), std::string::npos);
  EXPECT_NE(menu.find(kEsc + "[1;32mGorsewald v1.01\r\n"), std::string::npos);

  Press("g", "Hunting Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("h", "Supplies/Aides Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  Press(" ", "Supplies/Aides Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("q", "Hunting Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("q", "uit (bum!)");
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[21;29H"));
  Press("q", "Really quit!?");
  Press("y", "Have Fun!  ;)");
  // The terminal is left as it was found: no scrolling region, no origin mode, no colour,
  // and the cursor below the farewell.
  EXPECT_TRUE(caller->ReadUntil("Have Fun!  ;)\r\n" + kEsc + "[r" + kEsc + "[?6l" + kEsc + "[0m" +
                                kEsc + "[7;1H"))
      << caller->received;
  EXPECT_EQ(caller->WaitExit(), 0);

  PlayerRecord saved = Saved();
  EXPECT_EQ(saved.gold, lord.players[0].gold - 25);
  EXPECT_EQ(saved.experience, lord.players[0].experience + 250);
  std::vector<std::string> info = ReadLines(lord.lordDir + "/INFO.1");
  ASSERT_EQ(info.size(), 14u);
  EXPECT_EQ(info[3], "FAIRY NO");
  EXPECT_TRUE(IsMinutesLeftAfterShortVisit(info[4], 45)) << info[4];
  EXPECT_EQ(ErrorLog(), "");
}

// No sysop terminal is attached, so its character-set conversion is never loaded.
TEST_F(FossilVisit, TheHiddenLocalScreenLoadsNoConversion) {
  ReachMainMenu();
  const std::string maps = ReadTextFile("/proc/" + std::to_string(caller->pid()) + "/maps");
  ASSERT_NE(maps, "");
  EXPECT_EQ(maps.find("gconv"), std::string::npos) << maps;
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(5), 0);
}

TEST_F(FossilVisit, DroppedConnectionEndsWithCarrierLostAndThePlayerSaved) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(5), 0);
  std::string log = ErrorLog();
  EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
  EXPECT_EQ(Saved().playerName, lord.players[0].playerName);
  EXPECT_NE(ReadTextFile(lord.lordDir + "/INFO.1"), "");
}

TEST_F(FossilVisit, HangUpSignalEndsWithCarrierLostWithinFiveSeconds) {
  ReachMainMenu();
  kill(caller->pid(), SIGHUP);
  EXPECT_EQ(caller->WaitExit(5), 0);
  EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating..."), std::string::npos);
}

// The rest of the try's second is not waited out. (The bound leaves room for a busy
// machine; waiting out the second would take 950 ms.)
TEST_F(FossilVisit, AReplyEndsDetectionAsSoonAsItIsIn) {
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[6n"));
  usleep(50000);
  const auto replied = std::chrono::steady_clock::now();
  caller->Send(kEsc + "[24;1R");
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[1;24r" + kEsc + "[?6h", 5)) << caller->received;
  EXPECT_LT(std::chrono::steady_clock::now() - replied, std::chrono::milliseconds(400));
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(5), 0);
}

// The processor time a process has taken so far, in clock ticks (user and system).
long CpuTicks(pid_t pid) {
  const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);  // utime, stime
  }
  return ticks;
}

// The caller on two pipes, as a BBS may hand one down.
class PipeVisit : public DoorOverSocket {
 protected:
  void SetUp() override {
    MakeSample();
    StartDoor(SocketCaller::Line::kPipes);
  }
};

// Nothing is written while the door waits at the menu, so only the wait itself can see the
// reader go; it costs no processor time meanwhile.
TEST_F(PipeVisit, TheReaderGoingWhileTheMenuWaitsEndsWithCarrierLostAndThePlayerSaved) {
  ReachMainMenu();
  Press("g", "Hunting Menu");
  Press("h", "Supplies/Aides Menu");
  Press("l", "Do you want to purchase a license?");
  Press("y", "nAiL a KeY to cOnTiNuE");
  Press(" ", "Supplies/Aides Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("q", "Hunting Menu");
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("q", "uit (bum!)");
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[21;29H"));
  const long before = CpuTicks(caller->pid());
  sleep(1);
  EXPECT_LE(CpuTicks(caller->pid()) - before, sysconf(_SC_CLK_TCK) / 10);
  caller->StopReading();
  EXPECT_EQ(caller->WaitExit(5), 0);
  EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << ErrorLog();
  EXPECT_EQ(Saved().gold, lord.players[0].gold - 25);
}

TEST_F(FossilVisit, SilentTerminalIsServedInPlainText) {
  ASSERT_TRUE(caller->ReadUntil(kEsc + "[6n"));
  ASSERT_TRUE(caller->ReadUntil("\f", 6)) << caller->received;
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  std::string afterClear = caller->received.substr(caller->received.find('\f'));
  EXPECT_EQ(afterClear.find(kEsc + "[1;"), std::string::npos);
  EXPECT_EQ(afterClear.find(kEsc + "[0;"), std::string::npos);
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(5), 0);
}

}  // namespace
