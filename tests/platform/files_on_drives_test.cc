// ctest label: quick
// The file services' paths under an emulator's drive map: below each letter's directory and
// nowhere else.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "dospath/drive_map.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Drive C: on {root}/c, D: on {root}/d; in a case "{root}" stands for the test directory.
struct MappedCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // characters googletest accepts there.
  const char* name;
  std::string path;
  std::string expected;  // "" names no file
};

class MappedTranslateTest : public ::testing::TestWithParam<MappedCase> {
 protected:
  // Builds the tree that every case is looked up in. The spellings are part of the test: `lord`
  // and `player.dat` are lower case and `Games` is mixed, so a DOS name in capitals matches only
  // if case is ignored. D:'s directory is given with a trailing slash, yet the expected paths hold
  // no doubled one.
  void SetUp() override {
    root = dir.path();
    fs::create_directories(root + "/c/lord");
    fs::create_directories(root + "/d/Games");
    WriteFileBytes(root + "/c/lord/player.dat", "P");
    std::string error;
    map = DriveMap::Parse("C=" + root + "/c;D=" + root + "/d/", &error);
    // A fatal failure here keeps the test body from running, so `&*map` is never taken from an
    // empty optional.
    ASSERT_TRUE(map) << error;
  }
  // Puts the test directory in for the first "{root}", six characters long, and leaves other text
  // as it is, "" included. The cases are built before a fixture has its directory, so they cannot
  // hold the real path.
  std::string Expand(std::string text) const {
    if (size_t at = text.find("{root}"); at != std::string::npos) text.replace(at, 6, root);
    return text;
  }

  TempDir dir;
  std::string root;
  std::optional<DriveMap> map;
};

TEST_P(MappedTranslateTest, LooksBelowTheLettersDirectory) {
  EXPECT_EQ(TranslatePath(Expand(GetParam().path), &*map), Expand(GetParam().expected));
}

// A last name that does not exist keeps the spelling asked for, while the directory above it takes
// the one on disk: `GAMES\X` gives `Games/X`. Climbing above a drive is refused even when the path
// comes down on a mapped directory again: `C:\LORD\..\..\c` goes down one, up two, then names C:'s
// own directory.
INSTANTIATE_TEST_SUITE_P(
    Paths, MappedTranslateTest,
    ::testing::Values(MappedCase{"DosFormFindsLowerCaseNames", "C:\\LORD\\PLAYER.DAT",
                                 "{root}/c/lord/player.dat"},
                      MappedCase{"LowerCaseLetter", "c:\\lord\\player.dat",
                                 "{root}/c/lord/player.dat"},
                      MappedCase{"SecondDrive", "D:\\GAMES\\X", "{root}/d/Games/X"},
                      MappedCase{"DriveAloneIsItsDirectory", "C:", "{root}/c"},
                      MappedCase{"DriveAndBackslash", "D:\\", "{root}/d"},
                      MappedCase{"DotAndDotDotWithinTheDrive", "C:\\LORD\\.\\..\\LORD\\PLAYER.DAT",
                                 "{root}/c/lord/player.dat"},
                      MappedCase{"DotDotBackToTheDrive", "C:\\LORD\\..", "{root}/c"},
                      MappedCase{"DotDotAboveTheDrive", "C:\\..\\d\\GAMES", ""},
                      MappedCase{"DotDotAboveTheDriveLater", "C:\\LORD\\..\\..\\c", ""},
                      MappedCase{"UnmappedLetterIsNotTheRoot", "E:\\TMP", ""},
                      MappedCase{"UnmappedLetterWithLinuxPath", "E:{root}/c/lord", ""},
                      // Under a map the door takes DOS paths: a Linux one names nothing.
                      MappedCase{"LinuxPathWithoutLetter", "{root}/C/LORD/PLAYER.DAT", ""},
                      MappedCase{"RootWithoutLetter", "\\LORD\\PLAYER.DAT", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Links are followed before a path counts as on a drive; the current directory too.
TEST_F(MappedTranslateTest, NothingOutsideTheDrivesIsReached) {
  fs::create_directories(root + "/other/lord");
  fs::create_symlink(root + "/other/lord", root + "/c/out");
  fs::create_symlink(root + "/c/lord", root + "/d/in");
  // The target is never created, so the link dangles; it must still be judged by where it leads.
  fs::create_symlink(root + "/other/secret", root + "/c/lord/gone.dat");
  EXPECT_EQ(TranslatePath("C:\\OUT\\PLAYER.DAT", &*map), "");
  EXPECT_EQ(TranslatePath("C:\\OUT", &*map), "");
  EXPECT_EQ(TranslatePath("C:\\LORD\\GONE.DAT", &*map), "");
  // The link ends on another mapped drive, which is allowed. The answer keeps the path through the
  // link and does not show the resolved `c/lord`.
  EXPECT_EQ(TranslatePath("D:\\IN\\PLAYER.DAT", &*map), root + "/d/in/player.dat");
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // in between are non-fatal, so that step is reached.
  const fs::path before = fs::current_path();
  fs::current_path(root + "/c/lord");
  EXPECT_EQ(TranslatePath("VORNIK.ERR", &*map), "VORNIK.ERR");
  fs::current_path(root + "/other");
  EXPECT_EQ(TranslatePath("VORNIK.ERR", &*map), "");
  fs::current_path(before);
}

// The program's translation follows the platform's map, and only while one is set.
TEST(ActiveDriveMapTest, IsHonouredByTheFileServicesAndCanBeCleared) {
  TempDir dir;
  WriteFileBytes(dir.path() + "/vornik.dat", "x");
  std::string error;
  const std::optional<DriveMap> map = DriveMap::Parse("C=" + dir.path(), &error);
  ASSERT_TRUE(map);
  // The platform holds a bare pointer to this local map, so it has to be cleared before the test
  // returns.
  platform().drives = &*map;
  PosixFileSystem files;
  EXPECT_TRUE(files.IsRegularFile("C:\\VORNIK.DAT"));
  // D: has no directory in this map. The same string names the file further down, once no map is
  // set and the letter is just dropped.
  EXPECT_FALSE(files.IsRegularFile("D:" + dir.path() + "\\VORNIK.DAT"));
  FileHandle file = -1;
  // An open for writing would otherwise create a file; on an unmapped letter it answers error 53.
  EXPECT_EQ(files.Open("D:\\X.DAT", OpenMode::kTextWrite, &file), 53);
  platform().drives = nullptr;
  EXPECT_EQ(TranslatePath("C:\\TMP"), "/tmp");
  EXPECT_TRUE(files.IsRegularFile("D:" + dir.path() + "\\VORNIK.DAT"));
}

}  // namespace
