// ctest label: processes
// The real door on many nodes at once, all on one PLAYER.DAT, each caller in a FOSSIL
// session on a socket, as a board runs them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kit/files/player_record.h"
#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "tests/support/door_over_socket.h"
#include "tests/support/socket_caller.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kNodes = 100;
constexpr int kPlayers = 110;    // the last ten visit nobody
constexpr double kSeconds = 60;  // a hundred start-ups at once share the machine

// A LORD with kPlayers characters, each different, and a caller's files on every node.
class ManyNodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lord = MakeSampleLord(temp.path());
    const std::vector<PlayerRecord> sample = SamplePlayers();
    lord.players.clear();
    for (int i = 0; i < kPlayers; ++i) {
      PlayerRecord p = sample[static_cast<size_t>(i) % sample.size()];
      p.playerName = FixedText("Hunter " + std::to_string(i + 1), 20);
      p.gold = 1000 + i;
      p.experience = 5000 + 7 * i;
      lord.players.push_back(p);
    }
    WritePlayers(lord.lordDir + "/PLAYER.DAT", lord.players);
  }

  // Node `node` for the caller of record index `index`.
  void PutCallerOn(int node, int index) {
    InfoFile info;
    info.recordIndex = index;
    info.name = TrimRight(lord.players[static_cast<size_t>(index)].playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "FOSSIL";
    WriteInfoFile(lord.lordDir, node, info);
    WriteNodeFile(lord.lordDir, node, 0);
  }

  std::unique_ptr<SocketCaller> StartDoor(int node) {
    return std::make_unique<SocketCaller>(
        GORSWALD_BINARY, std::vector<std::string>{"/CP" + lord.igmDir, "/N" + std::to_string(node)},
        lord.lordDir);
  }

  // The record as 236 bytes, the way the door writes it.
  static std::string Bytes(const PlayerRecord& record) {
    std::string key;
    std::string data;
    EncodePlayer(record, &key, &data);
    return key + data;
  }

  std::vector<std::string> SavedBytes() const {
    std::vector<std::string> records;
    for (const PlayerRecord& p : ReadPlayers(lord.lordDir + "/PLAYER.DAT")) {
      records.push_back(Bytes(p));
    }
    return records;
  }

  TempDir temp;
  SampleLord lord;
};

// From the main menu: a licence from the shop (25 gold), then quit.
bool BuyLicenceAndQuit(SocketCaller& caller, std::string* why) {
  return PressKey(caller, "g", "Hunting Menu", why, kSeconds) &&
         caller.ReadUntil("Choice", kSeconds) &&
         PressKey(caller, "h", "Supplies/Aides Menu", why, kSeconds) &&
         caller.ReadUntil("Choice", kSeconds) &&
         PressKey(caller, "l", "Do you want to purchase a license?", why, kSeconds) &&
         PressKey(caller, "y", "nAiL a KeY to cOnTiNuE", why, kSeconds) &&
         PressKey(caller, " ", "Supplies/Aides Menu", why, kSeconds) &&
         caller.ReadUntil("Choice", kSeconds) &&
         PressKey(caller, "q", "Hunting Menu", why, kSeconds) &&
         caller.ReadUntil("Choice", kSeconds) &&
         PressKey(caller, "q", "uit (bum!)", why, kSeconds) &&
         caller.ReadUntil("\x1b[21;29H", kSeconds) &&
         PressKey(caller, "q", "Really quit!?", why, kSeconds) &&
         PressKey(caller, "y", "Have Fun!  ;)", why, kSeconds);
}

bool Quit(SocketCaller& caller, std::string* why) {
  return PressKey(caller, "q", "Really quit!?", why, kSeconds) &&
         PressKey(caller, "y", "Have Fun!  ;)", why, kSeconds);
}

PlayerRecord WithLicence(PlayerRecord record) {
  record.gold -= 25;
  record.experience += 250;
  return record;
}

TEST_F(ManyNodesTest, AHundredCallersAtOnceEachChangeOnlyTheirOwnRecord) {
  for (int node = 0; node < kNodes; ++node) PutCallerOn(node, node);
  std::vector<std::unique_ptr<SocketCaller>> doors;
  for (int node = 0; node < kNodes; ++node) doors.push_back(StartDoor(node));
  std::vector<std::string> failures(kNodes);
  std::vector<std::thread> callers;
  for (int i = 0; i < kNodes; ++i) {
    callers.emplace_back([&, i] {
      SocketCaller& caller = *doors[static_cast<size_t>(i)];
      std::string why;
      if (!ReachMainMenu(caller, &why, kSeconds) || !BuyLicenceAndQuit(caller, &why)) {
        failures[static_cast<size_t>(i)] = why;
      } else if (int status = caller.WaitExit(kSeconds); status != 0) {
        failures[static_cast<size_t>(i)] = "exit status " + std::to_string(status);
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (int i = 0; i < kNodes; ++i) {
    EXPECT_EQ(failures[static_cast<size_t>(i)], "") << "node " << i;
  }

  const std::vector<std::string> saved = SavedBytes();
  ASSERT_EQ(saved.size(), static_cast<size_t>(kPlayers));
  for (int i = 0; i < kPlayers; ++i) {
    const PlayerRecord& before = lord.players[static_cast<size_t>(i)];
    const std::string wanted = i < kNodes ? Bytes(WithLicence(before)) : Bytes(before);
    EXPECT_EQ(saved[static_cast<size_t>(i)], wanted) << "record " << i + 1;
  }
  for (int node = 0; node < kNodes; ++node) {
    std::vector<std::string> info = ReadLines(lord.lordDir + "/INFO." + std::to_string(node));
    ASSERT_EQ(info.size(), 14u) << node;
    EXPECT_EQ(info[5], TrimRight(lord.players[static_cast<size_t>(node)].playerName));
  }
  EXPECT_EQ(ReadTextFile(lord.igmDir + "/VORNIK.ERR"), "");
}

// LORD keeps a player on one node; should a set-up let the same player in on two, each
// door writes back the record as it read it at the start, and the last to leave wins.
TEST_F(ManyNodesTest, TheSamePlayerOnTwoNodesTheLastToLeaveWins) {
  PutCallerOn(1, 0);
  PutCallerOn(2, 0);
  const std::string others = SavedBytes()[1] + SavedBytes()[2];
  std::unique_ptr<SocketCaller> first = StartDoor(1);
  std::unique_ptr<SocketCaller> last = StartDoor(2);
  std::string why;
  ASSERT_TRUE(ReachMainMenu(*first, &why, kSeconds)) << why;
  ASSERT_TRUE(ReachMainMenu(*last, &why, kSeconds)) << why;

  ASSERT_TRUE(BuyLicenceAndQuit(*first, &why)) << why;
  ASSERT_EQ(first->WaitExit(kSeconds), 0);
  EXPECT_EQ(SavedBytes()[0], Bytes(WithLicence(lord.players[0])));

  ASSERT_TRUE(Quit(*last, &why)) << why;
  ASSERT_EQ(last->WaitExit(kSeconds), 0);
  EXPECT_EQ(SavedBytes()[0], Bytes(lord.players[0])) << "the last to leave wrote its record";
  EXPECT_EQ(SavedBytes()[1] + SavedBytes()[2], others);
}

}  // namespace
