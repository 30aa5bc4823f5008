// ctest label: quick
// PLAYER.DAT records: the 236-byte layout, the text encoding, and reading and writing the
// caller's record in place.
#include "kit/files/player_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "tests/support/param_names.h"
#include "tests/support/record_bytes.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

class PlayerFileTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    run().session.playerFilePath = FixedText(UpperCase(lord.lordDir) + "\\PLAYER.DAT", 43);
  }
  std::string PlayerFile() const { return ReadTextFile(lord.lordDir + "/PLAYER.DAT"); }
  void WritePlayerFile(const std::string& bytes) {
    WriteTextFile(lord.lordDir + "/PLAYER.DAT", bytes);
  }
};

TEST_F(PlayerFileTest, ThirdRecordIsReadAndWrittenAtOffset472) {
  std::string bytes = PlayerFile();
  // Characters behind the name's length on disk are not kept.
  bytes.replace(472 + 1 + 10, 10, "JUNKJUNKJU");
  WritePlayerFile(bytes);
  run().session.playerNumber = 3;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  EXPECT_EQ(run().player.playerName, FixedText("Ranger Tom", 20));
  EXPECT_EQ(run().player.gold, 25);
  run().player.gold = 26;
  ASSERT_FALSE(RunProgram([] { SavePlayer(); }));
  const std::string after = PlayerFile();
  ASSERT_EQ(after.size(), bytes.size());
  EXPECT_EQ(after.substr(0, 472), bytes.substr(0, 472));
  EXPECT_EQ(after.substr(472, kRecordSize), Encode(run().player));
  EXPECT_EQ(after.substr(472 + 1, 20), FixedText("Ranger Tom", 20));
  EXPECT_EQ(LittleEndian(after, 472 + 109, 4), 26);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(PlayerFileTest, SaveChangesOnlyTheCallersRecord) {
  const std::string before = PlayerFile();
  run().session.playerNumber = 2;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  run().player.gold += 1000;
  ASSERT_FALSE(RunProgram([] { SavePlayer(); }));
  const std::string after = PlayerFile();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    const bool inGold = i >= kRecordSize + 109 && i < kRecordSize + 113;
    if (!inGold) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(ReadPlayers(lord.lordDir + "/PLAYER.DAT")[1].gold, 60 + 1000);
}

TEST_F(PlayerFileTest, ShortLastRecordReadsZerosForItsMissingBytes) {
  const std::string whole = Encode(SamplePlayers()[2]);
  WritePlayerFile(PlayerFile().substr(0, 2 * kRecordSize) + whole.substr(0, 200));
  run().session.playerNumber = 3;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  EXPECT_EQ(run().player.playerName, FixedText("Ranger Tom", 20));
  EXPECT_EQ(run().player.long223, 0);  // 123456 in the whole record, behind the cut
  EXPECT_EQ(run().player.byte214, 0);
  EXPECT_EQ(run().player.experience, 400);
}

TEST_F(PlayerFileTest, RecordLessThanHalfThereIsNoRecord) {
  WritePlayerFile(PlayerFile().substr(0, 2 * kRecordSize + 100));
  const std::string before = PlayerFile();
  run().session.playerNumber = 3;
  ASSERT_TRUE(RunProgram([] { LoadPlayer(); }));
  EXPECT_NE(ErrorLog().find("Program error #5, Terminating..."), std::string::npos);
  EXPECT_EQ(PlayerFile(), before);
}

TEST_F(PlayerFileTest, ByteFieldOutOfRangeStopsTheSaveUnwritten) {
  const std::string before = PlayerFile();
  run().session.playerNumber = 1;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  run().player.gold = 1;
  run().player.deathCode = 256;
  ASSERT_TRUE(RunProgram([] { SavePlayer(); }));
  EXPECT_NE(ErrorLog().find("Program error #5, Terminating..."), std::string::npos);
  EXPECT_EQ(PlayerFile(), before);
}

TEST_F(PlayerFileTest, WritingBehindTheEndGrowsTheFile) {
  std::string key = "New";
  std::string data = "d";
  ASSERT_FALSE(RunProgram([&] {
    RecordFileOp(RecordOp::kWrite, TrimRight(run().session.playerFilePath), 5, kKeyPartSize,
                 kDataPartSize, key, data);
  }));
  const std::string after = PlayerFile();
  ASSERT_EQ(after.size(), size_t{5 * kRecordSize});
  EXPECT_EQ(after.substr(4 * kRecordSize), FixedText("New", 21) + FixedText("d", 215));
  EXPECT_EQ(after.substr(3 * kRecordSize, kRecordSize), std::string(kRecordSize, '\0'));

  std::string readKey;
  std::string readData;
  ASSERT_FALSE(RunProgram([&] {
    RecordFileOp(RecordOp::kRead, TrimRight(run().session.playerFilePath), 5, kKeyPartSize,
                 kDataPartSize, readKey, readData);
  }));
  EXPECT_EQ(readKey, FixedText("New", 21));
  EXPECT_EQ(readData, FixedText("d", 215));
}

// The name check at start-up: trailing blanks and letter case do not count.
struct NameCheckCase {
  const char* name;
  uint8_t recordLength;  // the record's name length byte; 255 keeps the sample's
  std::string dropName;
};

void PrintTo(const NameCheckCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "recordLength", static_cast<int>(c.recordLength), "dropName",
              c.dropName);
}

class NameCheckTest : public SessionTest, public ::testing::WithParamInterface<NameCheckCase> {};

TEST_P(NameCheckTest, SameNamePassesAndTheRecordComesBackUnchanged) {
  std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  if (uint8_t length = GetParam().recordLength; length != 255) {
    players[0] = static_cast<char>(length);
    players.replace(1, 20, FixedText(players.substr(1, length), 20));
  }
  WriteTextFile(lord.lordDir + "/PLAYER.DAT", players);
  InfoFile info;
  info.name = GetParam().dropName;
  WriteInfoFile(lord.lordDir, 1, info);
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
}

INSTANTIATE_TEST_SUITE_P(Names, NameCheckTest,
                         ::testing::Values(NameCheckCase{"AsWritten", 255, "Bob"},
                                           NameCheckCase{"UpperCase", 255, "BOB"},
                                           NameCheckCase{"TrailingBlanks", 255, "bOB    "},
                                           NameCheckCase{"BothBlank", 0, ""}),
                         ByName());

}  // namespace
