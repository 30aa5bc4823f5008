// ctest label: quick

#include "lordsim/record_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "tests/support/param_names.h"

// For gtest's messages; found next to FieldChange.
void PrintTo(const FieldChange& change, std::ostream* out) {
  *out << change.field << ": " << change.before << " -> " << change.after;
}

namespace {

// One edit to a copy of the first sample player, and the single change it must lead to. The values
// are text, as RecordChanges gives them.
struct ChangeCase {
  std::function<void(PlayerRecord&)> change;
  FieldChange expected;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { PrintTo(c.expected, os); }

class RecordChangesTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RecordChangesTest, NamesTheChangedFieldWithBothValues) {
  const PlayerRecord before = SamplePlayers()[0];
  PlayerRecord after = before;
  GetParam().change(after);
  // The whole list is compared, so a field reported without having changed fails the case too.
  EXPECT_EQ(RecordChanges(before, after), std::vector<FieldChange>{GetParam().expected});
}

// The old values are those of the first sample player and must follow if that sample changes. Text
// appears in quotes without its padding, so an empty one is "" and not a blank; byte235 shows as
// the number 255, not as a character.
INSTANTIATE_TEST_SUITE_P(
    Fields, RecordChangesTest,
    ::testing::Values(
        ChangeCase{[](PlayerRecord& p) { p.gold = 1475; }, {"gold", "1500", "1475"}},
        ChangeCase{[](PlayerRecord& p) { p.bank = -3; }, {"bank", "800", "-3"}},
        ChangeCase{[](PlayerRecord& p) { p.playerName = FixedText("Robert", 20); },
                   {"playerName", "\"Bob\"", "\"Robert\""}},
        ChangeCase{[](PlayerRecord& p) { p.deathCode = 5; }, {"deathCode", "0", "5"}},
        ChangeCase{[](PlayerRecord& p) { p.strength = 32767; }, {"strength", "10", "32767"}},
        ChangeCase{[](PlayerRecord& p) { p.long223 = 7; }, {"long223", "123456", "7"}},
        ChangeCase{[](PlayerRecord& p) { p.byte235 = 255; }, {"byte235", "0", "255"}},
        ChangeCase{[](PlayerRecord& p) { p.text182 = FixedText("x", 25); },
                   {"text182", "\"\"", "\"x\""}}),
    NamedBy([](const ChangeCase& c) { return WordsName(c.expected.field); }));

TEST(RecordChangesTest, ListsSeveralChangesInRecordOrder) {
  const PlayerRecord before = SamplePlayers()[1];
  PlayerRecord after = before;
  // The fields are changed in another order than the one expected below, so the result shows the
  // order of the record and not that of the edits.
  after.experience += 250;
  after.gold -= 25;
  after.strength += 25;
  std::vector<std::string> fields;
  for (const FieldChange& change : RecordChanges(before, after)) fields.push_back(change.field);
  EXPECT_EQ(fields, (std::vector<std::string>{"gold", "strength", "experience"}));
  EXPECT_TRUE(RecordChanges(before, before).empty());
}

// Offsets of the text fields' length bytes, and their widths.
const std::vector<std::pair<size_t, char>> kTextFields = {{0, 20},   {21, 50}, {82, 20},
                                                          {131, 20}, {173, 5}, {182, 25}};

PlayerRecord Decoded(const std::string& bytes) {
  PlayerRecord record;
  // EXPECT and not ASSERT, because gtest's fatal checks can only be used in functions that return
  // void.
  EXPECT_EQ(DecodePlayer(bytes.substr(0, kKeyPartSize), bytes.substr(kKeyPartSize), &record), 0);
  return record;
}

// The table of fields covers the whole record: a change to any one of its 236 bytes shows.
TEST(RecordChangesTest, SeesAChangeInEveryByteOfTheRecord) {
  std::string base(kRecordSize, ' ');
  for (size_t k = 0; k < base.size(); ++k) base[k] = static_cast<char>('A' + k % 26);
  std::set<size_t> lengthBytes;
  for (auto [offset, width] : kTextFields) {
    // Each text gets its full length, so all its bytes count: the one at offset 0 has length 20
    // and fills bytes 1 to 20, up to the next length byte at 21. With a shorter length, a change
    // in the unused rest could go unseen.
    base[offset] = width;
    lengthBytes.insert(offset);
  }
  const PlayerRecord before = Decoded(base);
  for (size_t k = 0; k < base.size(); ++k) {
    std::string bytes = base;
    // A length byte drops to 1, which differs from every width in the table and stays within it.
    // Any other byte goes up by one, so A becomes B.
    bytes[k] = lengthBytes.count(k) ? 1 : static_cast<char>(bytes[k] + 1);
    EXPECT_FALSE(RecordChanges(before, Decoded(bytes)).empty()) << "byte " << k;
  }
}

TEST(ChangeReportTest, WritesOneLinePerChange) {
  EXPECT_EQ(ChangeReport({{"gold", "1500", "1475"}, {"experience", "1234", "1484"}}),
            "  gold: 1500 -> 1475\n  experience: 1234 -> 1484\n");
  // An empty list still gives a line, so a visit without changes is reported as such and not
  // passed over in silence.
  EXPECT_EQ(ChangeReport({}), "  (no field changed)\n");
}

}  // namespace
