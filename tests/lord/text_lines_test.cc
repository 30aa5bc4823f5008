// ctest label: quick

#include "lord/text_lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs one table of byte strings through two readers and expects the same lines from both. Each
// SplitCase goes first to SplitTextLines alone, then into a temporary file that PosixFileSystem
// reads back line by line, so a row added to the table tests both at once. JoinTextLines is tested
// apart, with a round trip through the splitter.
struct SplitCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const SplitCase& c, std::ostream* os) { PrintFields(os, "name", c.name); }

class SplitTextLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextLinesTest, GivesTheLines) {
  EXPECT_EQ(SplitTextLines(GetParam().bytes), GetParam().lines);
}

// The door reads LORD's files a line at a time through the file system: the splitter and
// that reader must never read a file differently.
TEST_P(SplitTextLinesTest, ReadsAsTheDoorsLineReaderDoes) {
  TempDir dir;
  const std::string path = dir.path() + "/TEXT.DAT";
  WriteFileBytes(path, GetParam().bytes);
  PosixFileSystem files;
  FileHandle file = -1;
  ASSERT_EQ(files.Open(path, OpenMode::kTextRead, &file), 0);
  std::vector<std::string> lines;
  // Any result but 0 ends the loop, so a read that failed early would show as missing lines in the
  // comparison below.
  for (std::string line; files.ReadLine(file, &line) == 0;) lines.push_back(line);
  files.Close(file);
  EXPECT_EQ(lines, SplitTextLines(GetParam().bytes));
}

// CR LF ends one line, but CR or LF alone ends one too. So "\r\n\n\r" is CR LF, LF, CR: three
// empty lines. A last line without an end still counts, while an end at the close of the file
// starts no further line.
INSTANTIATE_TEST_SUITE_P(Bytes, SplitTextLinesTest,
                         ::testing::Values(SplitCase{"Empty", "", {}},
                                           SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                                           SplitCase{"LfAlone", "a\nb\n", {"a", "b"}},
                                           SplitCase{"CrAlone", "a\rb\r", {"a", "b"}},
                                           SplitCase{"LastLineWithoutItsEnd", "a\r\nb", {"a", "b"}},
                                           SplitCase{"EmptyLinesCount", "\r\n\n\r", {"", "", ""}},
                                           SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                                           SplitCase{"BlanksKept", " a \r\n", {" a "}}),
                         ByName());

TEST(JoinTextLinesTest, EndsEachLineWithCrLf) {
  EXPECT_EQ(JoinTextLines({}), "");
  EXPECT_EQ(JoinTextLines({"NODE 1", "", "x"}), "NODE 1\r\n\r\nx\r\n");
  EXPECT_EQ(SplitTextLines(JoinTextLines({"a", "", "b"})),
            (std::vector<std::string>{"a", "", "b"}));
}

}  // namespace
