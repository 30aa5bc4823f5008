// ctest label: quick

#include "lord/vornik_dat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lord/text.h"
#include "tests/support/param_names.h"

namespace {

// Checks how the lines of a text become the fixed-width fields of a VornikDat, and how file paths
// are built from those fields. Directories go through a rule that may add a backslash and
// capitals, names are only padded or cut, and DirectoryCut and NamesCut tell when something was
// lost. Most cases sit at the edge of a width, where one more character changes the result.
struct RuleCase {
  const char* name;
  std::string line;
  std::string expected;  // before padding to 31
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "line", c.line, "expected", c.expected);
}

class DirectoryRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DirectoryRuleTest, GivesTheField) {
  EXPECT_EQ(ApplyDirectoryRule(FixedText(GetParam().line, 31)), FixedText(GetParam().expected, 31));
}

const std::string k31 = "c:\\abcdefghij\\klmnopqrst\\uvwxyz1";  // 31 characters
const std::string k30 = k31.substr(0, 30);

// A line that ends in a backslash is kept as read, small letters and leading blanks included.
// Other lines lose their outer blanks and get capitals and a backslash, so an empty line becomes a
// backslash alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, DirectoryRuleTest,
    ::testing::Values(RuleCase{"GetsBackslashAndCapitals", "c:\\lord", "C:\\LORD\\"},
                      RuleCase{"EndingInBackslashKeptAsRead", "c:\\lord\\", "c:\\lord\\"},
                      RuleCase{"LeadingBlanksKeptWithBackslash", "  c:\\lord\\", "  c:\\lord\\"},
                      RuleCase{"LeadingBlanksRemovedOtherwise", "  c:\\lord  ", "C:\\LORD\\"},
                      RuleCase{"LinuxForm", "/srv/bbs/lord", "/SRV/BBS/LORD\\"},
                      RuleCase{"EmptyIsTheRoot", "", "\\"},
                      RuleCase{"ThirtyCharactersLeaveRoom", k30, UpperCase(k30) + "\\"},
                      RuleCase{"ThirtyOneLoseTheBackslash", k31, UpperCase(k31)}),
    ByName());

TEST(DirectoryCutTest, IsAFieldThatLostItsBackslash) {
  // The 30 characters and the added backslash fill the field's 31 places exactly, so nothing is
  // lost.
  EXPECT_FALSE(DirectoryCut(DirectoryField(k30)));
  EXPECT_TRUE(DirectoryCut(DirectoryField(k31)));
  EXPECT_FALSE(DirectoryCut(DirectoryField("c:\\lord\\")));
}

TEST(VornikFieldsTest, KeepsEachLineInItsField) {
  const std::vector<std::string> lines = {"c:\\lord", k31 + "xyz", std::string(32, 'B'),
                                          std::string(16, 'F'), "Sysop"};
  const VornikDat fields = VornikFields(lines);
  EXPECT_EQ(fields.lordDir, FixedText("C:\\LORD\\", 31));
  EXPECT_EQ(fields.igmDir, FixedText(UpperCase(k31), 31));
  EXPECT_EQ(fields.bbsName, std::string(30, 'B'));
  EXPECT_EQ(fields.sysopFirstName, std::string(15, 'F'));
  EXPECT_EQ(fields.sysopLastName, FixedText("Sysop", 15));
}

// The three names start exactly at their widths of 30, 15 and 15, so one "x" more must count as a
// cut. The loop starts at 2 because the first two lines are directories, which NamesCut is not
// asked about here.
TEST(VornikFieldsTest, NamesAreCutOnlyPastTheirWidths) {
  std::vector<std::string> lines = {"", "", std::string(30, 'B'), std::string(15, 'F'),
                                    std::string(15, 'L')};
  EXPECT_FALSE(NamesCut(lines));
  for (size_t name = 2; name < lines.size(); ++name) {
    std::vector<std::string> longer = lines;
    longer[name] += "x";
    EXPECT_TRUE(NamesCut(longer)) << "line " << name + 1;
  }
}

TEST(VornikPathsTest, NameTheFilesAsTheDoorOpensThem) {
  EXPECT_EQ(VornikDatPath("C:\\GORSWALD"), "C:\\GORSWALD\\VORNIK.DAT");
  EXPECT_EQ(FileInDirectory(FixedText("C:\\LORD\\", 31), "PLAYER.DAT"), "C:\\LORD\\PLAYER.DAT");
  EXPECT_EQ(PathField(FixedText("C:\\LORD\\", 31), "PLAYER.DAT"),
            FixedText("C:\\LORD\\PLAYER.DAT", 43));
  // The longest case: 31 characters of directory and 12 of file name (8, a dot and 3) fill the 43
  // places with no padding left.
  EXPECT_EQ(PathField(UpperCase(k30) + "\\", "12345678.ABC"), UpperCase(k30) + "\\12345678.ABC");
}

}  // namespace
