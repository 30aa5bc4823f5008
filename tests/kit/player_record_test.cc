// PLAYER.DAT records: the 236-byte layout, the text encoding, and reading and writing the
// caller's record in place.
#include "kit/session/player_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/session/door_run.h"
#include "kit/session/door_session.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { kText, kInt16, kInt32, kByte };

// One field of the record: where it lies and what it is.
struct Field {
  int offset;
  int width;
  Kind kind;
  std::string PlayerRecord::*text = nullptr;
  int16_t PlayerRecord::*small = nullptr;
  int32_t PlayerRecord::*large = nullptr;
};

Field Text(int offset, int chars, std::string PlayerRecord::*m) {
  return {offset, chars + 1, Kind::kText, m};
}
Field Int16(int offset, int16_t PlayerRecord::*m) { return {offset, 2, Kind::kInt16, {}, m}; }
Field Byte(int offset, int16_t PlayerRecord::*m) { return {offset, 1, Kind::kByte, {}, m}; }
Field Int32(int offset, int32_t PlayerRecord::*m) { return {offset, 4, Kind::kInt32, {}, {}, m}; }

using P = PlayerRecord;
const std::vector<Field> kFields = {
    Text(0, 20, &P::playerName),  Text(21, 50, &P::callerName), Int16(72, &P::hitPoints),
    Int16(74, &P::word74),        Int16(76, &P::word76),        Int16(78, &P::maxHitPoints),
    Int16(80, &P::weaponNumber),  Text(82, 20, &P::text82),     Int16(103, &P::word103),
    Int16(105, &P::word105),      Int16(107, &P::word107),      Int32(109, &P::gold),
    Int32(113, &P::bank),         Int16(117, &P::defense),      Int16(119, &P::strength),
    Int16(121, &P::charm),        Int16(123, &P::word123),      Int16(125, &P::word125),
    Int16(127, &P::level),        Int16(129, &P::word129),      Text(131, 20, &P::armourName),
    Int16(152, &P::armourNumber), Byte(154, &P::deathCode),     Byte(155, &P::byte155),
    Int16(156, &P::gems),         Int32(158, &P::experience),   Byte(162, &P::byte162),
    Byte(163, &P::byte163),       Int16(164, &P::word164),      Int16(166, &P::lays),
    Int16(168, &P::word168),      Byte(170, &P::byte170),       Int16(171, &P::word171),
    Text(173, 5, &P::text173),    Byte(179, &P::byte179),       Int16(180, &P::hsFlag),
    Text(182, 25, &P::text182),   Int16(208, &P::word208),      Int16(210, &P::kids),
    Int16(212, &P::timesWon),     Byte(214, &P::byte214),       Byte(215, &P::byte215),
    Byte(216, &P::byte216),       Byte(217, &P::byte217),       Byte(218, &P::byte218),
    Byte(219, &P::byte219),       Byte(220, &P::byte220),       Int16(221, &P::word221),
    Int32(223, &P::long223),      Int16(227, &P::word227),      Int16(229, &P::word229),
    Byte(231, &P::byte231),       Byte(232, &P::byte232),       Byte(233, &P::byte233),
    Byte(234, &P::byte234),       Byte(235, &P::byte235),
};

// A record with a different byte nearly everywhere and well-formed texts.
std::string PatternRecord() {
  std::string bytes(kRecordSize, '\0');
  for (int i = 0; i < kRecordSize; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  for (const Field& f : kFields) {
    if (f.kind != Kind::kText) continue;
    const int chars = f.width - 1;
    std::string value;
    for (int i = 0; i < chars - 2; ++i) value += static_cast<char>('A' + (f.offset + i) % 26);
    bytes[f.offset] = static_cast<char>(value.size());
    bytes.replace(f.offset + 1, chars, FixedText(value, chars));
  }
  return bytes;
}

int64_t LittleEndian(const std::string& bytes, int offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  if (width == 2) return static_cast<int16_t>(value);
  if (width == 4) return static_cast<int32_t>(value);
  return value;
}

PlayerRecord Decode(const std::string& record) {
  PlayerRecord p;
  EXPECT_EQ(DecodePlayer(record.substr(0, kKeyPartSize), record.substr(kKeyPartSize), &p), 0);
  return p;
}

std::string Encode(const PlayerRecord& p) {
  std::string key;
  std::string data;
  EXPECT_EQ(EncodePlayer(p, &key, &data), 0);
  EXPECT_EQ(key.size(), size_t{kKeyPartSize});
  EXPECT_EQ(data.size(), size_t{kDataPartSize});
  return key + data;
}

TEST(PlayerRecordLayout, FieldsTileTheWholeRecord) {
  int next = 0;
  for (const Field& f : kFields) {
    EXPECT_EQ(f.offset, next);
    next = f.offset + f.width;
  }
  EXPECT_EQ(next, kRecordSize);
}

TEST(PlayerRecordLayout, EachFieldIsReadFromItsOffset) {
  const std::string raw = PatternRecord();
  const PlayerRecord p = Decode(raw);
  for (const Field& f : kFields) {
    SCOPED_TRACE("offset " + std::to_string(f.offset));
    switch (f.kind) {
      case Kind::kText:
        EXPECT_EQ(p.*f.text,
                  raw.substr(static_cast<size_t>(f.offset) + 1, static_cast<size_t>(f.width - 1)));
        break;
      case Kind::kInt16:
      case Kind::kByte:
        EXPECT_EQ(p.*f.small, LittleEndian(raw, f.offset, f.width));
        break;
      case Kind::kInt32:
        EXPECT_EQ(p.*f.large, LittleEndian(raw, f.offset, f.width));
        break;
    }
  }
}

TEST(PlayerRecordLayout, WellFormedRecordsComeBackByteForByte) {
  const std::string raw = PatternRecord();
  EXPECT_EQ(Encode(Decode(raw)), raw);
  for (const PlayerRecord& sample : SamplePlayers()) {
    std::string bytes = Encode(sample);
    EXPECT_EQ(Encode(Decode(bytes)), bytes);
  }
}

TEST(PlayerRecordLayout, EachFieldIsWrittenAtItsOffset) {
  PlayerRecord p = Decode(PatternRecord());
  p.gold = -2;
  p.experience = 0x01020304;
  p.hsFlag = 1;
  p.deathCode = 5;
  p.byte235 = 255;
  p.armourName = FixedText("Chain Mail", 20);
  const std::string bytes = Encode(p);
  EXPECT_EQ(bytes.substr(109, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(bytes.substr(158, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(bytes.substr(180, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(bytes[154], 5);
  EXPECT_EQ(static_cast<uint8_t>(bytes[235]), 255);
  EXPECT_EQ(bytes.substr(131, 21), "\x0A" + FixedText("Chain Mail", 20));
}

struct TextCase {
  const char* name;
  uint8_t lengthByte;
  std::string area;       // 20 characters as they stand on disk
  std::string decoded;    // before padding
  uint8_t writtenLength;  // the length byte written back
};

void PrintTo(const TextCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "lengthByte", static_cast<int>(c.lengthByte), "area", c.area,
              "decoded", c.decoded, "writtenLength", static_cast<int>(c.writtenLength));
}

class PlayerNameTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlayerNameTextTest, DecodesAndIsWrittenBackBlankPadded) {
  std::string raw = PatternRecord();
  raw[0] = static_cast<char>(GetParam().lengthByte);
  raw.replace(1, 20, GetParam().area);
  PlayerRecord p = Decode(raw);
  EXPECT_EQ(p.playerName, FixedText(GetParam().decoded, 20));
  std::string written = Encode(p);
  EXPECT_EQ(static_cast<uint8_t>(written[0]), GetParam().writtenLength);
  EXPECT_EQ(written.substr(1, 20), FixedText(GetParam().decoded, 20));
  EXPECT_EQ(written.substr(21), raw.substr(21));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PlayerNameTextTest,
    ::testing::Values(
        TextCase{"Whole", 9, "Lady Grey           ", "Lady Grey", 9},
        TextCase{"LengthZero", 0, "Leftover Name       ", "", 0},
        TextCase{"LengthPastTheArea", 30, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", 20},
        TextCase{"JunkBehindTheLength", 3, "BobXXXXXXXXXXXXXXXXX", "Bob", 3},
        TextCase{"TrailingBlanksInsideTheLength", 6, "Bob                 ", "Bob", 3}),
    ByName());

TEST(PlayerRecordLayout, EmptyKeyPartIsAnIllegalFunctionCall) {
  PlayerRecord p;
  EXPECT_EQ(DecodePlayer("", "", &p), 5);
}

struct ByteCase {
  int16_t PlayerRecord::*field;
  int16_t value;
  int result;
};

// The field's name, for the test's name and its printout.
std::string FieldName(int16_t PlayerRecord::*field) {
  if (field == &PlayerRecord::deathCode) return "deathCode";
  if (field == &PlayerRecord::byte155) return "byte155";
  if (field == &PlayerRecord::byte214) return "byte214";
  if (field == &PlayerRecord::byte235) return "byte235";
  return "other";
}

void PrintTo(const ByteCase& c, std::ostream* os) {
  PrintFields(os, "field", FieldName(c.field), "value", c.value, "result", c.result);
}

class PlayerByteFieldTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(PlayerByteFieldTest, OnlyZeroTo255CanBeWritten) {
  PlayerRecord p = SamplePlayers()[0];
  p.*GetParam().field = GetParam().value;
  std::string key = "untouched";
  std::string data = "untouched";
  EXPECT_EQ(EncodePlayer(p, &key, &data), GetParam().result);
  if (GetParam().result != 0) {
    EXPECT_EQ(key + data, "untoucheduntouched");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PlayerByteFieldTest,
    ::testing::Values(ByteCase{&P::deathCode, 255, 0}, ByteCase{&P::deathCode, 0, 0},
                      ByteCase{&P::deathCode, 256, 5}, ByteCase{&P::byte235, -1, 5},
                      ByteCase{&P::byte155, 300, 5}, ByteCase{&P::byte214, 32767, 5}),
    NamedBy([](const ByteCase& c) { return FieldName(c.field) + "_" + NumberName(c.value); }));

// LoadPlayer and SavePlayer on the sample's PLAYER.DAT.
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
