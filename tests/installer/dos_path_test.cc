/*
 * Checks the text rules for directory answers and upper-casing, then how LinuxPath turns a DOS or
 * Linux path into one that exists on disk. The lookup tests each get a fresh temporary tree from
 * SetUp. LinuxPath's second argument is the base directory, which counts only for a relative path.
 */
#include "installer/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/installer/text_forms.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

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

TEST(UpperCaseTest, ChangesOnlyLettersAToZ) {
  // The bytes of é lie outside a to z, so they pass through unchanged, as do digits and
  // punctuation.
  EXPECT_EQ(UpperCase("c:\\lord\\gorswald-1.01 é,x"), "C:\\LORD\\GORSWALD-1.01 é,X");
}

// A directory tree in which names differ only in letter case.
class LinuxPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdir makes one level at a time, so /lord must come before /lord/data. The three twins can
    // exist together only on a case-sensitive file system.
    for (const char* name : {"/lord", "/lord/data", "/Twin", "/twin", "/TWIN"}) {
      mkdir((tmp_.path() + name).c_str(), 0755);
    }
    WriteFileBytes(tmp_.path() + "/lord/player.dat", "");
  }
  const std::string& root() const { return tmp_.path(); }

 private:
  TempDir tmp_;
};

TEST_F(LinuxPathTest, DosFormFindsNamesInAnyCase) {
  // The base does not exist, so the lookup succeeds only if a path with a drive ignores it.
  EXPECT_EQ(LinuxPath(Upper(DosForm(root())) + "\\LORD\\PLAYER.DAT", "/nowhere"),
            root() + "/lord/player.dat");
}

TEST_F(LinuxPathTest, EveryDriveLetterIsTheRoot) {
  for (const std::string drive : {"a:", "C:", "z:"}) {
    // substr(2) drops DosForm's own drive letter and colon, so that each drive can take their
    // place.
    EXPECT_EQ(LinuxPath(drive + DosForm(root()).substr(2) + "\\Lord", ""), root() + "/lord");
  }
}

TEST_F(LinuxPathTest, UpperCasedLinuxFormFindsTheDirectory) {
  EXPECT_EQ(LinuxPath(Upper(root()) + "/LORD/DATA/", ""), root() + "/lord/data");
}

TEST_F(LinuxPathTest, ExactMatchWinsElseFirstInSortedOrder) {
  EXPECT_EQ(LinuxPath(root() + "/twin", ""), root() + "/twin");
  EXPECT_EQ(LinuxPath(root() + "/Twin", ""), root() + "/Twin");
  // No name matches tWIN exactly. Capitals sort before small letters, so TWIN comes ahead of Twin
  // and twin.
  EXPECT_EQ(LinuxPath(root() + "/tWIN", ""), root() + "/TWIN");
}

TEST_F(LinuxPathTest, MissingNamesStayAsWritten) {
  // LORD is matched to lord, but from New on nothing exists, so the rest keeps its case and only
  // the separators change.
  EXPECT_EQ(LinuxPath(root() + "\\LORD\\New\\FILE.TXT", ""), root() + "/lord/New/FILE.TXT");
}

TEST_F(LinuxPathTest, RelativePathStartsAtTheBaseDirectory) {
  EXPECT_EQ(LinuxPath("LORD\\PLAYER.DAT", root()), root() + "/lord/player.dat");
  // A file that does not exist yet still gets a path under the base.
  EXPECT_EQ(LinuxPath("VORNIK.DAT", root()), root() + "/VORNIK.DAT");
}

}  // namespace
