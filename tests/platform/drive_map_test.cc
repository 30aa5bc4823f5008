// ctest label: quick
// The emulator's drive letters on Linux directories, as gorsbridge hands them to the door.
#include "dospath/drive_map.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/door_environment.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Follows a drive map from its text form to the opening of files. Parsing is checked first, by the
// map's Text() or the reason for refusal; then paths are translated with a map passed in by hand,
// over a temporary tree with two drives. The last drive test sets the map in the shared platform()
// instead, where PosixFileSystem finds it, and clears it again. A table for ReadDoorEnvironment
// closes the set.
struct ParseCase {
  const char* name;
  std::string text;
  std::string mapText;  // Text() of the map; empty: refused
  std::string error;    // a part of the reason when refused
};

class DriveMapParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DriveMapParseTest, ReadsTheVariablesForm) {
  std::string error;
  std::optional<DriveMap> map = DriveMap::Parse(GetParam().text, &error);
  // An empty mapText selects the refusal branch. Each refused row needs a non-empty reason,
  // because searching for "" succeeds in any text.
  if (GetParam().mapText.empty()) {
    EXPECT_FALSE(map);
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  } else {
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->Text(), GetParam().mapText);
  }
}

// Text() gives a normal form: "D=/srv/d;c=/srv/bbs/" comes back as "C=/srv/bbs;D=/srv/d", with the
// letter in upper case, the final slash gone and the drives sorted. In "C=/" the slash is the
// whole directory and stays.
INSTANTIATE_TEST_SUITE_P(
    Texts, DriveMapParseTest,
    ::testing::Values(ParseCase{"OneDrive", "C=/srv/bbs", "C=/srv/bbs", ""},
                      ParseCase{"TwoDrivesInLetterOrder", "D=/srv/d;c=/srv/bbs/",
                                "C=/srv/bbs;D=/srv/d", ""},
                      ParseCase{"TheRootItself", "C=/", "C=/", ""},
                      ParseCase{"RelativeDirectory", "C=srv", "", "absolute directory"},
                      ParseCase{"NoDirectory", "C=", "", "absolute directory"},
                      ParseCase{"NoLetter", "=/srv", "", "drive letter"},
                      ParseCase{"NotALetter", "1=/srv", "", "drive letter"},
                      ParseCase{"ColonForm", "C:/srv", "", "drive letter"},
                      ParseCase{"EmptyPart", "C=/srv;", "", "drive letter"},
                      ParseCase{"LetterTwice", "C=/a;c=/b", "", "drive C: is given twice"}),
    [](const auto& info) { return std::string(info.param.name); });

// Drive C: on {root}/c, D: on {root}/d; in a case "{root}" stands for the test directory.
struct MappedCase {
  const char* name;
  std::string path;
  std::string expected;  // "" names no file
};

// SetUp reads no parameter, because a plain TEST_F uses this fixture too and GetParam() would
// abort there.
class MappedTranslateTest : public ::testing::TestWithParam<MappedCase> {
 protected:
  void SetUp() override {
    root = dir.path();
    fs::create_directories(root + "/c/lord");
    // The mixed-case name makes "D:\GAMES\X" depend on a search that ignores case.
    fs::create_directories(root + "/d/Games");
    WriteFileBytes(root + "/c/lord/player.dat", "P");
    std::string error;
    map = DriveMap::Parse("C=" + root + "/c;D=" + root + "/d/", &error);
    // A fatal failure in SetUp keeps the test body from running, so the bodies may dereference map
    // unchecked.
    ASSERT_TRUE(map) << error;
  }
  std::string Expand(std::string text) const {
    // Replaces the first "{root}" only, 6 characters long; text without it, such as the "" of a
    // refused path, passes unchanged.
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

// In "D:\GAMES\X" the directory is found as Games, while X matches nothing and keeps its spelling.
// "C:\LORD\..\..\c" is refused although it would end in the drive's own directory again: the
// second ".." has already climbed above it.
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
  // Three links: one leads off the drives, one from D: into C:, and one to a file outside that
  // does not exist.
  fs::create_symlink(root + "/other/lord", root + "/c/out");
  fs::create_symlink(root + "/c/lord", root + "/d/in");
  fs::create_symlink(root + "/other/secret", root + "/c/lord/gone.dat");
  EXPECT_EQ(TranslatePath("C:\\OUT\\PLAYER.DAT", &*map), "");
  EXPECT_EQ(TranslatePath("C:\\OUT", &*map), "");
  // A dangling link is judged by where it points, since creating a file through it would make one
  // outside the drives.
  EXPECT_EQ(TranslatePath("C:\\LORD\\GONE.DAT", &*map), "");
  // The target lies on C:, so the link is allowed; the answer keeps the path through the link
  // instead of the resolved one.
  EXPECT_EQ(TranslatePath("D:\\IN\\PLAYER.DAT", &*map), root + "/d/in/player.dat");
  const fs::path before = fs::current_path();
  fs::current_path(root + "/c/lord");
  // A relative name comes back relative, but only while the current directory is on a drive; the
  // same name is refused from {root}/other.
  EXPECT_EQ(TranslatePath("VORNIK.ERR", &*map), "VORNIK.ERR");
  fs::current_path(root + "/other");
  EXPECT_EQ(TranslatePath("VORNIK.ERR", &*map), "");
  // The current directory belongs to the whole process, so it is put back for later tests.
  fs::current_path(before);
}

TEST(DriveMapPlaceTest, TellsWhereAPathStands) {
  std::string error;
  std::optional<DriveMap> map = DriveMap::Parse("C=/srv/bbs", &error);
  ASSERT_TRUE(map);
  EXPECT_EQ(PlaceOf(*map, "C:\\GORSWALD"), DrivePlace::kMapped);
  EXPECT_EQ(PlaceOf(*map, "c:/a/../b"), DrivePlace::kMapped);
  // A goes one level down, the first ".." returns to the drive's root and the second leaves it.
  EXPECT_EQ(PlaceOf(*map, "C:\\A\\..\\.."), DrivePlace::kAboveRoot);
  EXPECT_EQ(PlaceOf(*map, "D:\\GORSWALD"), DrivePlace::kNotMapped);
  EXPECT_EQ(PlaceOf(*map, "\\GORSWALD"), DrivePlace::kNoLetter);
  // The letter decides: even C:'s own directory has no place when written as a Linux path.
  EXPECT_EQ(PlaceOf(*map, "/srv/bbs"), DrivePlace::kNoLetter);
}

// The program's translation follows the platform's map, and only while one is set.
TEST(ActiveDriveMapTest, IsHonouredByTheFileServicesAndCanBeCleared) {
  TempDir dir;
  WriteFileBytes(dir.path() + "/vornik.dat", "x");
  std::string error;
  const std::optional<DriveMap> map = DriveMap::Parse("C=" + dir.path(), &error);
  ASSERT_TRUE(map);
  // The platform is given the address of a local map, so it must be cleared before this function
  // ends.
  platform().drives = &*map;
  PosixFileSystem files;
  EXPECT_TRUE(files.IsRegularFile("C:\\VORNIK.DAT"));
  // The file exists at that Linux path, but under a map the unmapped D: hides it; once the map is
  // cleared, the same name finds it.
  EXPECT_FALSE(files.IsRegularFile("D:" + dir.path() + "\\VORNIK.DAT"));
  FileHandle file = -1;
  // Even a mode that creates files answers 53, the number for a missing file, on an unmapped
  // letter.
  EXPECT_EQ(files.Open("D:\\X.DAT", OpenMode::kTextWrite, &file), 53);
  platform().drives = nullptr;
  // With no map the letter is dropped and the rest is looked up from the root, ignoring case.
  EXPECT_EQ(TranslatePath("C:\\TMP"), "/tmp");
  EXPECT_TRUE(files.IsRegularFile("D:" + dir.path() + "\\VORNIK.DAT"));
}

// Rows pair the raw values, null for unset, with the expected result; mapText and relay count only
// when ok is true.
struct EnvironmentCase {
  const char* name;
  const char* drives;
  const char* link;
  bool ok;
  std::string mapText;
  bool relay;
};

class DoorEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(DoorEnvironmentTest, ReadsBothVariables) {
  const EnvironmentCase& c = GetParam();
  DoorEnvironment environment;
  std::string error;
  ASSERT_EQ(ReadDoorEnvironment(c.drives, c.link, &environment, &error), c.ok) << error;
  if (!c.ok) return;
  EXPECT_EQ(environment.drives ? environment.drives->Text() : "", c.mapText);
  EXPECT_EQ(environment.relayLink, c.relay);
}

// Null and empty values are equally accepted and give neither map nor relay. One bad value refuses
// the whole environment: "C:/srv" lacks the "=" form, and "telnet" is not a known link.
INSTANTIATE_TEST_SUITE_P(
    Values, DoorEnvironmentTest,
    ::testing::Values(EnvironmentCase{"NeitherSet", nullptr, nullptr, true, "", false},
                      EnvironmentCase{"BothEmpty", "", "", true, "", false},
                      EnvironmentCase{"Both", "C=/srv", "relay", true, "C=/srv", true},
                      EnvironmentCase{"MalformedDrives", "C:/srv", nullptr, false, "", false},
                      EnvironmentCase{"UnknownLink", nullptr, "telnet", false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
