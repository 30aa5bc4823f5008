// ctest label: quick

#include "lordsim/sample_lord.h"

#include <gtest/gtest.h>

#include <string>

#include "lord/text.h"
#include "tests/support/temp_dir.h"

namespace {

// lordsim reads PLAYER.DAT as the door does: a short last record counts from half its size.
TEST(SampleLordTest, ReadPlayersCountsAShortLastRecordAsTheDoorDoes) {
  TempDir dir;
  const std::string path = dir.path() + "/PLAYER.DAT";
  WritePlayers(path, SamplePlayers());
  const std::string whole = ReadTextFile(path);
  WriteTextFile(path, whole.substr(0, 2 * kRecordSize + 200));
  std::vector<PlayerRecord> players = ReadPlayers(path);
  ASSERT_EQ(players.size(), 3u);
  EXPECT_EQ(TrimRight(players[2].playerName), "Ranger Tom");
  EXPECT_EQ(players[2].byte235, 0);

  WriteTextFile(path, whole.substr(0, 2 * kRecordSize + 100));
  EXPECT_EQ(ReadPlayers(path).size(), 2u);
}

}  // namespace
