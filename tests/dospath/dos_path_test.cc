// ctest label: quick

#include "dospath/dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The é lies outside A to Z, so it has to come back as it went in, like the digits, the hyphen and
// the backslashes.
TEST(UpperCaseTest, ChangesOnlyLettersAToZ) {
  EXPECT_EQ(UpperCase("c:\\lord\\gorswald-1.01 é,x"), "C:\\LORD\\GORSWALD-1.01 é,X");
}

// The door's and the installer's cases, on one tree whose names differ in letter case. In
// a case, "{root}" stands for the tree, "{ROOT}" for it upper-cased, "{dos}" for its DOS
// form ("C:" and backslashes), "{DOS}" for that upper-cased and "{tail}" for the DOS form
// without its drive.
struct LinuxPathCase {
  // GoogleTest needs parameter names that are unique within one instantiation and free of spaces
  // and punctuation, so keep to letters and digits here.
  const char* name;
  std::string path;
  std::string base;  // the base directory LinuxPath is given
  // Only the LinuxPath test reads this; a value set in a kBelowCases row would have no effect.
  std::string cwd;   // the current directory meanwhile; empty: the test's own
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of LinuxPathCase.
void PrintTo(const LinuxPathCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "path", c.path, "base", c.base, "cwd", c.cwd, "expected",
              c.expected);
}

// An exact match is preferred; failing that, the first variant in byte order, where capitals sort
// before small letters. With NAME, Name and name on disk, "nAmE" matches none exactly and gives
// NAME.
const LinuxPathCase kCases[] = {
    // From the door's files: the current directory as the base.
    {"DosFormFindsLowerCaseNames", "{dos}\\LORD\\PLAYER.DAT", "", "", "{root}/lord/player.dat"},
    {"LinuxFormUpperCased", "{root}/SRV/BBS/LORD/", "", "", "{root}/srv/bbs/lord"},
    {"MixedSeparatorsAndDoubled", "{root}\\\\Lord/Player.Dat", "", "", "{root}/lord/player.dat"},
    {"AnyDriveLetterIsTheRoot", "q:{root}/lord", "", "", "{root}/lord"},
    {"ExactMatchWins", "{root}/dup/Name", "", "", "{root}/dup/Name"},
    {"ExactLowerCaseWins", "{root}/dup/name", "", "", "{root}/dup/name"},
    {"FirstInSortedOrderAmongCaseVariants", "{root}/dup/nAmE", "", "", "{root}/dup/NAME"},
    {"MissingNameKeptAsWritten", "{dos}\\LORD\\INFO$$$$.3", "", "", "{root}/lord/INFO$$$$.3"},
    {"TrailingSeparatorDropped", "{dos}\\LORD\\", "", "", "{root}/lord"},
    {"DriveAloneIsTheRoot", "C:", "", "", "/"},
    {"DriveAndBackslashIsTheRoot", "D:\\", "", "", "/"},
    {"RelativeFromTheCurrentDirectory", "LORD\\PLAYER.DAT", "", "{root}", "lord/player.dat"},
    {"RelativeMissingNameFromTheCurrentDirectory", "VORNIK.ERR", "", "{root}", "VORNIK.ERR"},
    {"EmptyIsTheCurrentDirectory", "", "", "{root}", "."},
    {"ParentFromTheCurrentDirectory", "..\\DUP\\Name", "", "{root}/lord", "../dup/Name"},
    {"FileOfTheCurrentDirectory", "PLAYER.DAT", "", "{root}/lord", "player.dat"},
    // From the installer's answers: its directory as the base.
    {"UpperCasedDosFormFindsNamesInAnyCase", "{DOS}\\LORD\\PLAYER.DAT", "/nowhere", "",
     "{root}/lord/player.dat"},
    {"DriveLetterLowerA", "a:{tail}\\Lord", "", "", "{root}/lord"},
    {"DriveLetterUpperC", "C:{tail}\\Lord", "", "", "{root}/lord"},
    {"DriveLetterLowerZ", "z:{tail}\\Lord", "", "", "{root}/lord"},
    {"UpperCasedLinuxFormFindsTheDirectory", "{ROOT}/LORD/DATA/", "", "", "{root}/lord/data"},
    {"ExactTwinWins", "{root}/twin", "", "", "{root}/twin"},
    {"ExactCapitalisedTwinWins", "{root}/Twin", "", "", "{root}/Twin"},
    {"TwinInSortedOrder", "{root}/tWIN", "", "", "{root}/TWIN"},
    {"MissingNamesStayAsWritten", "{root}\\LORD\\New\\FILE.TXT", "", "",
     "{root}/lord/New/FILE.TXT"},
    {"RelativePathStartsAtTheBaseDirectory", "LORD\\PLAYER.DAT", "{root}", "",
     "{root}/lord/player.dat"},
    {"RelativeMissingNameStartsAtTheBaseDirectory", "VORNIK.DAT", "{root}", "",
     "{root}/VORNIK.DAT"},
};

// GoogleTest builds a new fixture for each case, so every case gets its own tree.
class LinuxPathTest : public ::testing::TestWithParam<LinuxPathCase> {
 protected:
  void SetUp() override {
    // Twin, twin and TWIN can only exist side by side on a case-sensitive file system, which the
    // twin cases rely on.
    for (const char* dir : {"/lord/data", "/dup", "/srv/bbs/lord", "/Twin", "/twin", "/TWIN"}) {
      fs::create_directories(tmp_.path() + dir);
    }
    // The directories have to exist by now, because ofstream creates a file but not its parents.
    for (const char* file : {"/lord/player.dat", "/dup/name", "/dup/Name", "/dup/NAME"}) {
      std::ofstream(tmp_.path() + file) << "x";
    }
    startDir_ = fs::current_path();
  }
  // The current directory belongs to the whole process, so a case that moved it would affect the
  // next one. TearDown runs before the members are destroyed, so the process has left the tree by
  // the time tmp_ goes.
  void TearDown() override { fs::current_path(startDir_); }

  // Replaces the first occurrence of each token, so a text may hold a given token once. Text
  // without tokens, the empty string included, comes back unchanged. With the root /tmp/aB,
  // "{dos}\LORD" becomes "C:\tmp\aB\LORD" and "{tail}\Lord" becomes "\tmp\aB\Lord".
  std::string Expand(std::string text) const {
    const std::string& root = tmp_.path();
    std::string dos = "C:" + root;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    // The first entry spells out its pair type because the list's element type is deduced from it;
    // the bare braces after it have no type of their own.
    for (const auto& [token, value] : {std::pair<std::string, std::string>{"{root}", root},
                                       {"{ROOT}", UpperCase(root)},
                                       {"{dos}", dos},
                                       {"{DOS}", UpperCase(dos)},
                                       {"{tail}", dos.substr(2)}}) {
      if (size_t at = text.find(token); at != std::string::npos) {
        text.replace(at, token.size(), value);
      }
    }
    return text;
  }

 private:
  TempDir tmp_;
  fs::path startDir_;
};

TEST_P(LinuxPathTest, NamesTheLinuxFile) {
  const LinuxPathCase& c = GetParam();
  // This has to come before the LinuxPath call, since relative paths are looked up from here. An
  // empty cwd is skipped because changing to an empty path would throw.
  if (!c.cwd.empty()) fs::current_path(Expand(c.cwd));
  EXPECT_EQ(LinuxPath(Expand(c.path), Expand(c.base)), Expand(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, LinuxPathTest, ::testing::ValuesIn(kCases), ByName());

// A drive's path below the directory that stands for its root (the base here).
const LinuxPathCase kBelowCases[] = {
    {"NamesFoundInAnyCase", "\\LORD\\PLAYER.DAT", "{root}", "", "{root}/lord/player.dat"},
    {"WithoutLeadingSeparator", "Srv\\BBS\\Lord", "{root}", "", "{root}/srv/bbs/lord"},
    {"DotsDropped", "\\.\\LORD\\.\\PLAYER.DAT", "{root}", "", "{root}/lord/player.dat"},
    {"ParentWithin", "\\SRV\\BBS\\..\\BBS\\LORD", "{root}", "", "{root}/srv/bbs/lord"},
    {"ParentStopsAtTheRoot", "\\LORD\\..\\..\\DUP\\nAmE", "{root}", "", "{root}/dup/NAME"},
    {"EmptyIsTheRoot", "", "{root}", "", "{root}"},
    {"MissingNameKeptAsWritten", "\\LORD\\INFO.1", "{root}", "", "{root}/lord/INFO.1"},
};

using LinuxPathBelowTest = LinuxPathTest;

// The alias gives these cases a suite of their own. Under LinuxPathTest, both test bodies would
// run with both tables. Here a leading backslash means the base rather than "/", and ".." cannot
// climb above it: "\LORD\..\..\DUP\nAmE" enters lord, returns to the base, stays there on the
// second "..", then finds dup/NAME.
TEST_P(LinuxPathBelowTest, NamesTheLinuxFile) {
  const LinuxPathCase& c = GetParam();
  EXPECT_EQ(LinuxPathBelow(Expand(c.path), Expand(c.base)), Expand(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Drives, LinuxPathBelowTest, ::testing::ValuesIn(kBelowCases), ByName());

}  // namespace
