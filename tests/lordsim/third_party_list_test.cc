/*
 * Checks that backtick codes are stripped from a module's name, and that a module's command line
 * is found in a list where each command line is followed by its name. The lookups are a table of
 * lines and expected results, with no value standing for a module that is not found.
 */
#include "lordsim/third_party_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace {

TEST(StripBacktickCodesTest, DropsEachCodeWithItsCharacter) {
  // The installer's menu line: LORD shows it as "Gorsewald v1.101".
  EXPECT_EQ(StripBacktickCodes("`9G`7orsewald `1v`91`1.1`901"), "Gorsewald v1.101");
  // The second of two backticks counts as the first one's character, so both go; a backtick at the
  // very end goes alone.
  EXPECT_EQ(StripBacktickCodes("``plain`"), "plain");
  EXPECT_EQ(StripBacktickCodes("no codes"), "no codes");
}

const std::string kEntry = "C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N*";
const std::string kName = "`9G`7orsewald `1v`91`1.1`901";

struct EntryCase {
  std::string what;
  std::vector<std::string> lines;
  std::optional<std::string> command;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
  PrintFields(os, "what", c.what, "lines", c.lines, "command", c.command);
}

class FindModuleCommandTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(FindModuleCommandTest, TakesTheCommandLineOfTheNamedPair) {
  EXPECT_EQ(FindModuleCommand(GetParam().lines, "Gorsewald"), GetParam().command);
}

// Lines pair up from the first: in name, entry, name the entry stands where a name belongs, so
// nothing matches. When two pairs match, the later one wins, as the case with two installs shows.
INSTANTIATE_TEST_SUITE_P(
    Files, FindModuleCommandTest,
    ::testing::Values(
        EntryCase{"the installer's pair alone", {kEntry, kName}, kEntry},
        EntryCase{"after other modules",
                  {"C:\\LORD\\BAR\\BAR.EXE *", "`2The Bar", "C:\\X\\Y.EXE /N*", "`3Y land", kEntry,
                   kName},
                  kEntry},
        EntryCase{"the last of two installs",
                  {"C:\\OLD\\GORSWALD.EXE /CPC:\\OLD /N*", kName, kEntry, kName},
                  kEntry},
        EntryCase{"a name in other letter case", {kEntry, "GORSEWALD"}, kEntry},
        EntryCase{"no such module", {"C:\\LORD\\BAR\\BAR.EXE *", "`2The Bar"}, std::nullopt},
        EntryCase{"lines out of their pairs", {kName, kEntry, kName}, std::nullopt},
        EntryCase{
            "the name only in a command line", {"C:\\GORSEWALD\\X.EXE", "`2Other"}, std::nullopt},
        EntryCase{"an empty file", {}, std::nullopt}),
    NamedBy([](const EntryCase& c) { return WordsName(c.what); }));

}  // namespace
