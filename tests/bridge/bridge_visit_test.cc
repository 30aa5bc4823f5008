// ctest label: processes
// The real gorsbridge and the real door, reached by a stand-in relay over TCP.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kit/state/door_session.h"
#include "tests/bridge/bridge_fixture.h"
#include "tests/support/poll_until.h"

namespace {

using relay::Code;
const std::string kEsc = "\x1b";

// The door notes a lost carrier in this log, so the tests look for that text after a hang-up and
// for an empty log after a quit.
std::string ErrorLog(const SampleLord& lord) { return ReadTextFile(lord.igmDir + "/VORNIK.ERR"); }

// Back from the supplies menu to the main menu, and out.
void QuitFromSupplies(FakeRelay& relay) {
  Press(relay, "q", "Hunting Menu");
  // Relay data piles up over the whole visit, so the wait starts at the last place the menu's
  // title was found. A search from the start could match an older prompt and send the next key too
  // early.
  ASSERT_TRUE(relay.WaitData("Choice", 10, relay.data.rfind("Hunting Menu")));
  Press(relay, "q", "uit (bum!)");
  // The escape sequence moves the cursor to row 21, column 29. Waiting for it after the farewell
  // text holds the next key back until the main menu has been drawn that far.
  ASSERT_TRUE(relay.WaitData(kEsc + "[21;29H", 10, relay.data.rfind("uit (bum!)")));
  Press(relay, "q", "Really quit!?");
  Press(relay, "y", "Have Fun!  ;)");
}

TEST_F(BridgeTest, AWholeVisitEndsAfterTheDoorHasWrittenThePlayerBack) {
  StartBridge();
  const PlayerRecord before = Saved(0);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  // This has to be an ASSERT, because the next check dereferences the port frame, and there is
  // none if the visit was refused.
  ASSERT_TRUE(relay->WaitFrame(Code::kPort)) << bridge->output();
  // INFO.1 says COM1 through FOSSIL; NODE1.DAT says interrupt 4.
  EXPECT_EQ(relay->Frame(Code::kPort)->bytes, std::string("\x01\x01\x00\x04", 4));
  ReachMainMenu(*relay);
  // The relay's link is 8-bit and plain: the door does not speak telnet on it.
  EXPECT_EQ(relay->data.find('\xff'), std::string::npos);
  BuyLicence(*relay);
  QuitFromSupplies(*relay);
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded, 15)) << bridge->output();
  // The end comes after the door's last byte and after the record was saved.
  EXPECT_NE(relay->DataBefore(Code::kEnded).find("Have Fun!  ;)"), std::string::npos);
  // The record is read once, without polling: the end frame has already come, and the bridge must
  // not send it before the door has saved. The licence costs 25 gold and brings 250 experience,
  // which makes a save visible in the file.
  PlayerRecord after = Saved(0);
  EXPECT_EQ(after.gold, before.gold - 25);
  EXPECT_EQ(after.experience, before.experience + 250);
  EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").size(), 14u);
  EXPECT_TRUE(relay->StaysQuiet());
  EXPECT_FALSE(relay->errors);
  EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
  EXPECT_NE(bridge->output().find("gorsbridge: node 1, player \"" + TrimRight(before.playerName) +
                                  "\", from 127.0.0.1:"),
            std::string::npos)
      << bridge->output();
  EXPECT_EQ(ErrorLog(lord), "");
}

// The bridge killed while its door plays: the relay sees its line go and is back at LORD at
// once, which may write INFO.<node> for its next caller; the door, its caller gone, saves
// the caller's record and leaves INFO.<node> as it is.
TEST_F(BridgeTest, ADoorWhoseBridgeWasKilledSavesTheRecordAndLeavesTheDropFile) {
  StartBridge();
  const PlayerRecord before = Saved(0);
  const std::string info = lord.lordDir + "/INFO.1";
  struct stat infoBefore {};
  ASSERT_EQ(stat(info.c_str(), &infoBefore), 0);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  BuyLicence(*relay);
  std::ifstream children("/proc/" + std::to_string(bridge->pid()) + "/task/" +
                         std::to_string(bridge->pid()) + "/children");
  pid_t door = -1;
  ASSERT_TRUE(children >> door);
  kill(bridge->pid(), SIGKILL);
  ASSERT_TRUE(PollUntil([door] { return kill(door, 0) != 0; }, 20)) << "the door did not end";
  EXPECT_EQ(Saved(0).gold, before.gold - 25);
  struct stat infoAfter {};
  ASSERT_EQ(stat(info.c_str(), &infoAfter), 0);
  EXPECT_EQ(infoAfter.st_ino, infoBefore.st_ino) << "INFO.1 was written again";
  EXPECT_EQ(infoAfter.st_mtim.tv_nsec, infoBefore.st_mtim.tv_nsec);
}

TEST_F(BridgeTest, CarrierLostFromTheRelayHasTheDoorSaveThenEnds) {
  StartBridge();
  const PlayerRecord before = Saved(0);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  BuyLicence(*relay);
  // Only the frame reports the hang-up here. The TCP connection stays up, so the end frame can
  // still come back and the log must name the caller, not the connection, as the cause.
  relay->SendFrame(Code::kCarrierLost);
  // The relay waits at most 10 s for the end.
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded, 10)) << bridge->output();
  EXPECT_EQ(Saved(0).gold, before.gold - 25);
  EXPECT_NE(ErrorLog(lord).find("Carrier Lost!!, Terminating..."), std::string::npos);
  EXPECT_TRUE(relay->StaysQuiet());
  EXPECT_TRUE(LogHas(": carrier: the caller hung up\n")) << bridge->output();
}

TEST_F(BridgeTest, AConnectionDroppedMidVisitIsALostCarrier) {
  StartBridge();
  const PlayerRecord before = Saved(0);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  BuyLicence(*relay);
  relay->Drop();
  // No end frame can arrive on a dropped connection, so the log line is what shows that the visit
  // is over before the record is read.
  ASSERT_TRUE(LogHas(": carrier: the connection went down\n")) << bridge->output();
  EXPECT_EQ(Saved(0).gold, before.gold - 25);
  EXPECT_EQ(Saved(0).experience, before.experience + 250);
  EXPECT_NE(ErrorLog(lord).find("Carrier Lost!!, Terminating..."), std::string::npos);
}

// A direct-mode drop file names a UART; under the relay the door still takes its standard
// streams and opens no serial device.
TEST_F(BridgeTest, ADirectModeDropFileStillPlaysOverTheRelayLink) {
  // The port number 2 given here and the interrupt 3 on the next line come back in the port frame
  // checked below.
  WriteCallerInfo(1, 0, 2, "");
  WriteNodeFile(lord.lordDir, 1, 3);
  StartBridge();
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ASSERT_TRUE(relay->WaitFrame(Code::kPort));
  // The explicit length 4 is needed because the bytes include zeros, at which a plain C string
  // would end. Port 2 is the second byte and interrupt 3 the last; the first is 0 here and 1 in a
  // FOSSIL visit.
  EXPECT_EQ(relay->Frame(Code::kPort)->bytes, std::string("\x00\x02\x00\x03", 4));
  ReachMainMenu(*relay);
  Press(*relay, "q", "Really quit!?");
  Press(*relay, "y", "Have Fun!  ;)");
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded, 15)) << bridge->output();
  EXPECT_TRUE(LogHas(": quit\n")) << bridge->output();
  EXPECT_EQ(ErrorLog(lord), "");
}

TEST_F(BridgeTest, TwoNodesPlayAtOnceEachOnItsOwnRecord) {
  // Puts player 1 on node 2, beside player 0 on node 1, so the two doors share PLAYER.DAT but not
  // a record.
  WriteCallerInfo(2, 1);
  StartBridge();
  const std::vector<PlayerRecord> before = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  auto first = Connect();
  auto second = Connect();
  first->SendHello(InstalledTail(1));
  second->SendHello(InstalledTail(2));
  ReachMainMenu(*first);
  ReachMainMenu(*second);
  BuyLicence(*first);
  BuyLicence(*second);
  // The visits end in the opposite order to their start, so the second door saves while the first
  // is still running.
  QuitFromSupplies(*second);
  QuitFromSupplies(*first);
  ASSERT_TRUE(first->WaitFrame(Code::kEnded, 15));
  ASSERT_TRUE(second->WaitFrame(Code::kEnded, 15));
  std::vector<PlayerRecord> after = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  ASSERT_EQ(after.size(), before.size());
  // Both purchases must survive. A door that wrote back its own old copy of the whole file would
  // undo the other's 25 gold; the third player, who is in no visit, must not change at all.
  for (int i : {0, 1}) EXPECT_EQ(after[i].gold, before[i].gold - 25) << "player " << i;
  EXPECT_EQ(after[2].gold, before[2].gold);
  EXPECT_EQ(after[2].experience, before[2].experience);
  EXPECT_TRUE(LogHas("gorsbridge: node 2, ")) << bridge->output();
  EXPECT_TRUE(LogHas("gorsbridge: node 1, ")) << bridge->output();
}

TEST_F(BridgeTest, StoppingTheBridgeEndsVisitsAsHangUpsWithThePlayerSaved) {
  StartBridge();
  const PlayerRecord before = Saved(0);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  ReachMainMenu(*relay);
  BuyLicence(*relay);
  // The signal goes to the bridge alone. It must still see the door through its save and pass the
  // end to the relay before it exits with status 0.
  kill(bridge->pid(), SIGTERM);
  ASSERT_TRUE(relay->WaitFrame(Code::kEnded, 10)) << bridge->output();
  EXPECT_EQ(Saved(0).gold, before.gold - 25);
  ProgramRun run = bridge->Finish(10);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find(": carrier: the host stopped\n"), std::string::npos) << run.output;
}

}  // namespace
