// ctest label: quick

#include "lord/third_party_dat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/param_names.h"

namespace {

// Follows a module's entry from the lines of a file to the words of a command. The entries are
// pairs, a command line and then a display name; FindModuleCommand picks the command by the name
// without its colour codes, ReplaceNodeMarks puts in the node number, and SplitAtBlanks cuts the
// result into words. Each function is tested by itself on literal input, so a failure points at
// one step.
TEST(StripBacktickCodesTest, DropsEachCodeWithItsCharacter) {
  // The installer's menu line: LORD shows it as "Gorsewald v1.101".
  EXPECT_EQ(StripBacktickCodes("`9G`7orsewald `1v`91`1.1`901"), "Gorsewald v1.101");
  // The first backtick takes the second as its code character, so both go and "plain" stays. The
  // last backtick has no character after it and is dropped alone.
  EXPECT_EQ(StripBacktickCodes("``plain`"), "plain");
  EXPECT_EQ(StripBacktickCodes("no codes"), "no codes");
}

const std::string kEntry = "C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N*";
// A code is the backtick and one character, so a digit after it is text: "`91" leaves "1" and
// "`901" leaves "01".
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

// The name is passed plain, while the lines hold it with codes or in capitals; the command must
// come back unchanged, with its asterisk still in place.
TEST_P(FindModuleCommandTest, TakesTheCommandLineOfTheNamedPair) {
  EXPECT_EQ(FindModuleCommand(GetParam().lines, "Gorsewald"), GetParam().command);
}

// Lines count in twos from the top. In {kName, kEntry, kName} the first pair has kEntry where the
// name belongs and the last line has no partner, so nothing is found, although a command does
// stand right before a matching name. With two installs of one name the later pair wins.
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

struct NodeCase {
  std::string line;
  int node;
  std::string expected;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  PrintFields(os, "line", c.line, "node", c.node, "expected", c.expected);
}

class ReplaceNodeMarksTest : public ::testing::TestWithParam<NodeCase> {};

TEST_P(ReplaceNodeMarksTest, PutsTheNodeForEveryAsterisk) {
  EXPECT_EQ(ReplaceNodeMarks(GetParam().line, GetParam().node), GetParam().expected);
}

// The number goes in at its full length, so node 12 turns "/N*" into "/N12", and a digit already
// in the line stays. The test names come from the node alone, so each row needs a node of its own:
// googletest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplaceNodeMarksTest,
    ::testing::Values(NodeCase{"C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N*", 2,
                               "C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N2"},
                      NodeCase{"X.EXE /N*", 12, "X.EXE /N12"},
                      NodeCase{"X.EXE /N* /L*", 3, "X.EXE /N3 /L3"},
                      NodeCase{"X.EXE /N1", 5, "X.EXE /N1"}, NodeCase{"", 1, ""}),
    NamedBy([](const NodeCase& c) { return "Node" + std::to_string(c.node); }));

struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> words;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "line", c.line, "words", c.words);
}

class SplitAtBlanksTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtBlanksTest, GivesTheWordsAsTheyStand) {
  EXPECT_EQ(SplitAtBlanks(GetParam().line), GetParam().words);
}

// Runs of blanks and tabs separate words and never make empty ones, so a line of blanks gives no
// words. Quotes do not group: "two words" in quotes becomes two words, each keeping its quote
// mark.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitAtBlanksTest,
    ::testing::Values(SplitCase{"OneBlankEach",
                                "C:\\X\\GORSWALD.EXE /CPC:\\X /N1",
                                {"C:\\X\\GORSWALD.EXE", "/CPC:\\X", "/N1"}},
                      SplitCase{"RunsOfBlanksAndTabs", "  A.EXE \t /N1  ", {"A.EXE", "/N1"}},
                      SplitCase{"BlanksOnly", "   ", {}},
                      SplitCase{"SemicolonIsNoSeparator",
                                "C:\\X\\GORSWALD.EXE /CPC:\\X /N*; rm -rf /",
                                {"C:\\X\\GORSWALD.EXE", "/CPC:\\X", "/N*;", "rm", "-rf", "/"}},
                      SplitCase{"QuotesAndShellMarksKept",
                                "A.EXE \"two words\" $(id) `id` a|b>c",
                                {"A.EXE", "\"two", "words\"", "$(id)", "`id`", "a|b>c"}}),
    ByName());

}  // namespace
