// ctest label: quick

#include "lord/vornik_dat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "lord/text.h"
#include "tests/support/param_names.h"

namespace {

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

}  // namespace
