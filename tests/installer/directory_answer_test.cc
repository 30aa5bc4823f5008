// ctest label: quick

#include "installer/directory_answer.h"

#include <gtest/gtest.h>

#include "tests/support/param_names.h"

namespace {

struct DirectoryCase {
  std::string answer;
  std::string path;
  std::string without_separator;
};

void PrintTo(const DirectoryCase& c, std::ostream* os) {
  PrintFields(os, "answer", c.answer, "path", c.path, "without_separator", c.without_separator);
}

class DirectoryPathTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryPathTest, EndsInOneBackslash) {
  EXPECT_EQ(DirectoryPath(GetParam().answer), GetParam().path);
  EXPECT_EQ(WithoutFinalSeparator(GetParam().answer), GetParam().without_separator);
}

// A final slash is replaced, not followed, by the backslash: /SRV/LORD/ gives /SRV/LORD\. Outer
// blanks belong to the name, so the backslash goes after the last blank.
INSTANTIATE_TEST_SUITE_P(
    Answers, DirectoryPathTest,
    ::testing::Values(DirectoryCase{"C:\\LORD", "C:\\LORD\\", "C:\\LORD"},
                      DirectoryCase{"C:\\LORD\\", "C:\\LORD\\", "C:\\LORD"},
                      DirectoryCase{"/SRV/LORD", "/SRV/LORD\\", "/SRV/LORD"},
                      DirectoryCase{"/SRV/LORD/", "/SRV/LORD\\", "/SRV/LORD"},
                      DirectoryCase{"C:\\", "C:\\", "C:"}, DirectoryCase{"C:", "C:\\", "C:"},
                      DirectoryCase{"LORD", "LORD\\", "LORD"},
                      DirectoryCase{" C:\\MY LORD ", " C:\\MY LORD \\", " C:\\MY LORD "}),
    NamedBy([](const DirectoryCase& c) { return BytesName(c.answer); }));

}  // namespace
