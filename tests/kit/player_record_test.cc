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

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/sysop_notes.h"
#include "tests/support/param_names.h"
#include "tests/support/record_bytes.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

// Fixture for tests that call LoadPlayer and SavePlayer directly instead of running the whole
// door, so each test picks the record itself through session.playerNumber, which counts from 1.
class PlayerFileTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The session keeps the path in DOS form, padded to 43 characters, so whoever passes it on
    // trims it first. PlayerFile and WritePlayerFile below reach the same file by its host path.
    run().session.playerFilePath = FixedText(UpperCase(lord.lordDir) + "\\PLAYER.DAT", 43);
  }
  std::string PlayerFile() const { return ReadTextFile(lord.lordDir + "/PLAYER.DAT"); }
  void WritePlayerFile(const std::string& bytes) {
    WriteTextFile(lord.lordDir + "/PLAYER.DAT", bytes);
  }
};

// Record n starts at (n - 1) * 236, so record 3 starts at 2 * 236 = 472. Within a record, byte 0
// is the name's length, bytes 1 to 20 are the name and bytes 109 to 112 are the gold, low byte
// first.
TEST_F(PlayerFileTest, ThirdRecordIsReadAndWrittenAtOffset472) {
  std::string bytes = PlayerFile();
  // Characters behind the name's length on disk are not kept.
  bytes.replace(472 + 1 + 10, 10, "JUNKJUNKJU");
  // "Ranger Tom" has 10 characters, so the junk fills the 10 padding bytes left of the 20-byte
  // name. The load must replace it with padding, and the save then writes that padding to disk.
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

// Record 2 starts at 236, so its gold takes bytes 345 to 348. Those four are left out of the byte
// comparison and checked afterwards through ReadPlayers, whose index 1 is player number 2.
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

// The last record keeps 200 of its 236 bytes. Fields behind the cut read as zero, while those
// before it, such as the name and experience, keep their values.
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

// Here only 100 of 236 bytes are left, less than the half of 118, so the load ends the run instead
// of filling up with zeros. The file must stay as short as it was.
TEST_F(PlayerFileTest, RecordLessThanHalfThereIsNoRecord) {
  WritePlayerFile(PlayerFile().substr(0, 2 * kRecordSize + 100));
  const std::string before = PlayerFile();
  run().session.playerNumber = 3;
  ASSERT_TRUE(RunProgram([] { LoadPlayer(); }));
  EXPECT_NE(ErrorLog().find("Program error #5, Terminating..."), std::string::npos);
  EXPECT_EQ(PlayerFile(), before);
}

// A byte field holds 0 to 255, so 256 cannot be stored.
TEST_F(PlayerFileTest, ByteFieldOutOfRangeStopsTheSaveUnwritten) {
  const std::string before = PlayerFile();
  run().session.playerNumber = 1;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  // A valid change made alongside the bad one: if the save wrote any part of the record before
  // noticing deathCode, the new gold could show up in the file comparison.
  run().player.gold = 1;
  run().player.deathCode = 256;
  ASSERT_TRUE(RunProgram([] { SavePlayer(); }));
  EXPECT_NE(ErrorLog().find("Program error #5, Terminating..."), std::string::npos);
  EXPECT_EQ(PlayerFile(), before);
}

// PLAYER.DAT put aside during the visit and something else put at its name: the save writes
// neither the file now there nor any file a link leads to, and the run ends saying which
// path and why (the record read stays as it was).
struct ReplacedPlayerFileCase {
  const char* name;
  // Moves PLAYER.DAT (path) to `aside` and puts something else at path; `other` is a file
  // of the door's user outside LORD's directory.
  void (*replace)(const std::string& path, const std::string& aside, const std::string& other);
  std::string logged;  // VORNIK.ERR's line; {path} stands for PLAYER.DAT's path in the run
  std::string noted;   // what standard error is told besides; {lord} is LORD's directory
};

// The base is already a test fixture, so the parameter comes in through WithParamInterface rather
// than TestWithParam.
class ReplacedPlayerFileTest : public PlayerFileTest,
                               public ::testing::WithParamInterface<ReplacedPlayerFileCase> {
 protected:
  // Replaces the first occurrence of each marker only, so a case's text may name {path} and {lord}
  // once each. {path} becomes the session's DOS path and {lord} the host directory; one message
  // can contain both.
  std::string Expand(std::string text) const {
    for (const auto& [marker, value] :
         {std::pair<std::string, std::string>{"{path}", TrimRight(run().session.playerFilePath)},
          {"{lord}", lord.lordDir}}) {
      if (size_t at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), value);
    }
    return text;
  }
};

TEST_P(ReplacedPlayerFileTest, IsNotWrittenAndTheRunEndsSayingWhy) {
  const std::string path = lord.lordDir + "/PLAYER.DAT";
  const std::string aside = lord.lordDir + "/PLAYER.OLD";
  const std::string other = lord.igmDir + "/NOTES.TXT";
  const std::string before = PlayerFile();
  // The other file gets the same bytes as PLAYER.DAT, so a save that compared only contents would
  // take it for the right one.
  WriteTextFile(other, before);
  run().session.playerNumber = 1;
  ASSERT_FALSE(RunProgram([] { LoadPlayer(); }));
  run().player.gold += 1000;
  // The swap has to come after the load, so that the save meets a different file from the one that
  // was read.
  GetParam().replace(path, aside, other);
  // is_regular_file follows links, so for the link case this reads the file it leads to. For the
  // folder it is false, and the matching check at the end is skipped.
  const std::string there = fs::is_regular_file(path) ? ReadTextFile(path) : "";
  ASSERT_TRUE(RunProgram([] { SavePlayer(); }));
  // The line end is part of the search, so nothing more may follow the expected text on its line.
  EXPECT_NE(ErrorLog().find(Expand(GetParam().logged) + "\r\n"), std::string::npos) << ErrorLog();
  if (!GetParam().noted.empty()) {
    EXPECT_EQ(EndNotes(), std::vector<std::string>{Expand(GetParam().noted)});
  }
  EXPECT_EQ(ReadTextFile(other), before);
  EXPECT_EQ(ReadTextFile(aside), before);
  if (fs::is_regular_file(path)) {
    EXPECT_EQ(ReadTextFile(path), there);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ReplacedPlayerFileTest,
    ::testing::Values(
        ReplacedPlayerFileCase{
            "ALinkToAnotherFile",
            [](const std::string& path, const std::string& aside, const std::string& other) {
              fs::rename(path, aside);
              fs::create_symlink(other, path);
            },
            "{path} is not the file read at start-up (another file is there "
            "now): the player was not saved!!!, Terminating...",
            ""},
        ReplacedPlayerFileCase{
            "ACopyRenamedOverIt",
            [](const std::string& path, const std::string& aside, const std::string&) {
              // Renaming the copy over the path leaves a new file with the same name and bytes;
              // only its identity differs from the file that was loaded.
              fs::copy_file(path, aside);
              fs::copy_file(path, path + ".NEW");
              fs::rename(path + ".NEW", path);
            },
            "{path} is not the file read at start-up (another file is there "
            "now): the player was not saved!!!, Terminating...",
            ""},
        // Refused as any file that is not there to use: waited out, then the end.
        ReplacedPlayerFileCase{
            "AFolder",
            [](const std::string& path, const std::string& aside, const std::string&) {
              fs::rename(path, aside);
              fs::create_directory(path);
            },
            "File access error #75", "{path} was refused: {lord}/PLAYER.DAT is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Record 5 starts at 4 * 236 = 944 and ends at 1180, the new file size. Record 4, skipped by the
// write, must read as zeros. The key part of 21 bytes and the data part of 215 make up the 236,
// and shorter text is padded to its part.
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

  // Fresh strings, so what is compared below can only come from the file. The read gives back the
  // padded parts at full width, not the short texts that were passed in.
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

// Tells GoogleTest how to print a case in its messages. The length is cast to int because a stream
// would write a uint8_t as a character.
void PrintTo(const NameCheckCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "recordLength", static_cast<int>(c.recordLength), "dropName",
              c.dropName);
}

// Built on SessionTest alone, since this test goes through RunDoor and does not call LoadPlayer
// itself.
class NameCheckTest : public SessionTest, public ::testing::WithParamInterface<NameCheckCase> {};

TEST_P(NameCheckTest, SameNamePassesAndTheRecordComesBackUnchanged) {
  std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  // A name has at most 20 characters, so 255 is free to mean "leave the record alone". For another
  // length, the bytes behind it are padded again: the load drops them, so leftovers there would
  // make the final byte comparison fail. With length 0 all 20 become padding.
  if (uint8_t length = GetParam().recordLength; length != 255) {
    players[0] = static_cast<char>(length);
    players.replace(1, 20, FixedText(players.substr(1, length), 20));
  }
  WriteTextFile(lord.lordDir + "/PLAYER.DAT", players);
  InfoFile info;
  info.name = GetParam().dropName;
  WriteInfoFile(lord.lordDir, 1, info);
  // The keys are queued before the door runs: q leaves the main menu and Y answers the question
  // whether to quit.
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
