// ctest label: quick

#include "lord/player_dat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "tests/support/param_names.h"
#include "tests/support/record_bytes.h"

namespace {

// Checks the byte layout of a player record against a table that gives each field's offset, width
// and kind. PatternRecord fills a record with the table's help, and the layout tests decode it,
// encode it again and compare bytes or single fields. Parameterized tests then cover names with
// odd length bytes and byte fields out of range. Encode and Decode handle the record as one
// string, while EncodePlayer and DecodePlayer work on a key and a data part and return an error
// number, 0 for success.
enum class Kind { kText, kInt16, kInt32, kByte };

// One field of the record: where it lies and what it is.
struct Field {
  int offset;
  // For a text this includes the length byte in front, so 20 characters take 21 bytes.
  int width;
  Kind kind;
  // Only one of these three pointers is set, and kind tells which; reading through a null one is
  // undefined. Int16 and Byte fields share small, because a byte on disk is an int16_t in memory.
  std::string PlayerRecord::*text = nullptr;
  int16_t PlayerRecord::*small = nullptr;
  int32_t PlayerRecord::*large = nullptr;
};

Field Text(int offset, int chars, std::string PlayerRecord::*m) {
  return {offset, chars + 1, Kind::kText, m};
}
Field Int16(int offset, int16_t PlayerRecord::*m) { return {offset, 2, Kind::kInt16, {}, m}; }
Field Byte(int offset, int16_t PlayerRecord::*m) { return {offset, 1, Kind::kByte, {}, m}; }
// The empty braces leave the text and small pointers null.
Field Int32(int offset, int32_t PlayerRecord::*m) { return {offset, 4, Kind::kInt32, {}, {}, m}; }

using P = PlayerRecord;
// Rows must stay in offset order without gaps, since the tiling test walks them once from the
// start. The name at 0 takes 21 bytes, the next text at 21 takes 51, and hitPoints follows at 72.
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
  // As 37 is odd, the values repeat only after 256 bytes, more than the 236 of a record. Before
  // the texts go in no two bytes are equal, so a numeric field read at a wrong offset or in the
  // wrong byte order stands out.
  for (int i = 0; i < kRecordSize; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  for (const Field& f : kFields) {
    if (f.kind != Kind::kText) continue;
    const int chars = f.width - 1;
    std::string value;
    // Two characters short of the area, so that padding is exercised too. The value must not end
    // in a blank: trailing blanks aren't counted in the length byte written back, and the round
    // trip would then differ.
    for (int i = 0; i < chars - 2; ++i) value += static_cast<char>('A' + (f.offset + i) % 26);
    bytes[f.offset] = static_cast<char>(value.size());
    bytes.replace(f.offset + 1, chars, FixedText(value, chars));
  }
  return bytes;
}

TEST(PlayerRecordLayout, FieldsTileTheWholeRecord) {
  int next = 0;
  for (const Field& f : kFields) {
    EXPECT_EQ(f.offset, next);
    next = f.offset + f.width;
  }
  // The last field is one byte at 235, so the record must end at 236.
  EXPECT_EQ(next, kRecordSize);
}

TEST(PlayerRecordLayout, EachFieldIsReadFromItsOffset) {
  const std::string raw = PatternRecord();
  const PlayerRecord p = Decode(raw);
  for (const Field& f : kFields) {
    // Names the field in a failure, which the loop would otherwise leave open.
    SCOPED_TRACE("offset " + std::to_string(f.offset));
    switch (f.kind) {
      case Kind::kText:
        // A decoded text keeps its padding, so the whole area behind the length byte is expected,
        // blanks included.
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
    // Comparing bytes with bytes keeps the check independent of whether the sample's texts are
    // already padded.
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
  // Numbers are stored low byte first in two's complement: -2 is 0xFFFFFFFE and becomes FE FF FF
  // FF.
  EXPECT_EQ(bytes.substr(109, 4), "\xFE\xFF\xFF\xFF");
  EXPECT_EQ(bytes.substr(158, 4), "\x04\x03\x02\x01");
  // The explicit length keeps the zero byte, at which a plain C string would end.
  EXPECT_EQ(bytes.substr(180, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(bytes[154], 5);
  // Where char is signed, 255 would compare as -1 without the cast.
  EXPECT_EQ(static_cast<uint8_t>(bytes[235]), 255);
  // 0x0A is the length of "Chain Mail", 10, without the ten blanks that fill the area.
  EXPECT_EQ(bytes.substr(131, 21), "\x0A" + FixedText("Chain Mail", 20));
}

struct TextCase {
  const char* name;
  uint8_t lengthByte;
  std::string area;       // 20 characters as they stand on disk
  std::string decoded;    // before padding
  uint8_t writtenLength;  // the length byte written back
};

// The casts make the length bytes print as numbers, since a stream shows a uint8_t as a character.
void PrintTo(const TextCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "lengthByte", static_cast<int>(c.lengthByte), "area", c.area,
              "decoded", c.decoded, "writtenLength", static_cast<int>(c.writtenLength));
}

class PlayerNameTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlayerNameTextTest, DecodesAndIsWrittenBackBlankPadded) {
  std::string raw = PatternRecord();
  raw[0] = static_cast<char>(GetParam().lengthByte);
  // The area must be exactly 20 characters, or the fields behind it would shift.
  raw.replace(1, 20, GetParam().area);
  PlayerRecord p = Decode(raw);
  EXPECT_EQ(p.playerName, FixedText(GetParam().decoded, 20));
  std::string written = Encode(p);
  EXPECT_EQ(static_cast<uint8_t>(written[0]), GetParam().writtenLength);
  EXPECT_EQ(written.substr(1, 20), FixedText(GetParam().decoded, 20));
  // Rewriting the name must leave the rest of the record as it was.
  EXPECT_EQ(written.substr(21), raw.substr(21));
}

// The length byte decides what counts: 0 gives an empty name despite leftover letters, and 30 is
// held to the 20 characters there are. With length 6, "Bob" and three blanks is written back with
// length 3, and junk behind the length is replaced by blanks.
INSTANTIATE_TEST_SUITE_P(
    Names, PlayerNameTextTest,
    ::testing::Values(
        TextCase{"Whole", 9, "Lady Grey           ", "Lady Grey", 9},
        TextCase{"LengthZero", 0, "Leftover Name       ", "", 0},
        TextCase{"LengthPastTheArea", 30, "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST", 20},
        TextCase{"JunkBehindTheLength", 3, "BobXXXXXXXXXXXXXXXXX", "Bob", 3},
        TextCase{"TrailingBlanksInsideTheLength", 6, "Bob                 ", "Bob", 3}),
    ByName());

// A record padded in memory is the record that comes back from its bytes.
TEST(PlayerRecordLayout, PaddedTextsAreThoseADecodedRecordHolds) {
  PlayerRecord record;
  record.playerName = "Bob";
  // Ten characters more than the field holds, to show that PadTexts cuts as well as pads.
  record.callerName = std::string(60, 'c');
  record.armourName = "Vest";
  record.gold = 77;
  PadTexts(&record);
  EXPECT_EQ(record.playerName, FixedText("Bob", 20));
  EXPECT_EQ(record.callerName, std::string(50, 'c'));
  // A text that was never set becomes blanks over its full width.
  EXPECT_EQ(record.text182, std::string(25, ' '));
  EXPECT_EQ(record.gold, 77);
  std::string key;
  std::string data;
  ASSERT_EQ(EncodePlayer(record, &key, &data), 0);
  PlayerRecord decoded;
  ASSERT_EQ(DecodePlayer(key, data, &decoded), 0);
  // Covers the six text fields of the layout table; a new text field needs a pair here too.
  for (const auto& [padded, read] :
       {std::pair(record.playerName, decoded.playerName),
        std::pair(record.callerName, decoded.callerName), std::pair(record.text82, decoded.text82),
        std::pair(record.armourName, decoded.armourName),
        std::pair(record.text173, decoded.text173), std::pair(record.text182, decoded.text182)}) {
    EXPECT_EQ(padded, read);
  }
}

// A record can't be decoded without its key part, and the caller learns this from the return value
// 5.
TEST(PlayerRecordLayout, EmptyKeyPartIsAnIllegalFunctionCall) {
  PlayerRecord p;
  EXPECT_EQ(DecodePlayer("", "", &p), 5);
}

// One value for a field that takes a single byte on disk but is an int16_t in memory, so it can
// hold numbers that don't fit. The result is 0 when the value can be written and 5 when it is
// refused.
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
  // Two rows with unlisted fields and the same value would get the same test name, which
  // googletest rejects, so a field used in a new row belongs in the list above.
  return "other";
}

void PrintTo(const ByteCase& c, std::ostream* os) {
  PrintFields(os, "field", FieldName(c.field), "value", c.value, "result", c.result);
}

class PlayerByteFieldTest : public ::testing::TestWithParam<ByteCase> {};

TEST_P(PlayerByteFieldTest, OnlyZeroTo255CanBeWritten) {
  PlayerRecord p = SamplePlayers()[0];
  // Member access binds tighter than .*, so this reads as p.*(GetParam().field).
  p.*GetParam().field = GetParam().value;
  // Marker text that shows whether a refused record still wrote to its outputs; both must stay as
  // they were.
  std::string key = "untouched";
  std::string data = "untouched";
  EXPECT_EQ(EncodePlayer(p, &key, &data), GetParam().result);
  if (GetParam().result != 0) {
    EXPECT_EQ(key + data, "untoucheduntouched");
  }
}

// The rows sit on both edges of the range: 0 and 255 pass, -1 and 256 are the first values
// refused. NumberName is needed because a minus sign isn't allowed in a test name.
INSTANTIATE_TEST_SUITE_P(
    Values, PlayerByteFieldTest,
    ::testing::Values(ByteCase{&P::deathCode, 255, 0}, ByteCase{&P::deathCode, 0, 0},
                      ByteCase{&P::deathCode, 256, 5}, ByteCase{&P::byte235, -1, 5},
                      ByteCase{&P::byte155, 300, 5}, ByteCase{&P::byte214, 32767, 5}),
    NamedBy([](const ByteCase& c) { return FieldName(c.field) + "_" + NumberName(c.value); }));

// LoadPlayer and SavePlayer on the sample's PLAYER.DAT.

}  // namespace
