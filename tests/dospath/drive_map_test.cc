// ctest label: quick
// The emulator's drive letters on Linux directories: the map's text form and where a DOS
// path stands on it.
#include "dospath/drive_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Checks how a drive map is read from text and how DOS paths are placed on it. Each row of the
// table goes through DriveMap::Parse: an accepted text is compared by what Text() gives back, a
// refused one by the reason left in error. A separate test builds a map with one drive and asks
// PlaceOf about paths inside it, above its root, on another drive and without a letter.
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
  if (GetParam().mapText.empty()) {
    EXPECT_FALSE(map);
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
  } else {
    // Stops the test here on a refusal, because the next line dereferences map.
    ASSERT_TRUE(map) << error;
    // Text() is the normal form, not an echo: "D=/srv/d;c=/srv/bbs/" comes back with C first, its
    // letter in upper case and the closing slash gone, while "C=/" keeps its only slash.
    EXPECT_EQ(map->Text(), GetParam().mapText);
  }
}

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

TEST(DriveMapPlaceTest, TellsWhereAPathStands) {
  std::string error;
  std::optional<DriveMap> map = DriveMap::Parse("C=/srv/bbs", &error);
  ASSERT_TRUE(map);
  EXPECT_EQ(PlaceOf(*map, "C:\\GORSWALD"), DrivePlace::kMapped);
  EXPECT_EQ(PlaceOf(*map, "c:/a/../b"), DrivePlace::kMapped);
  // The depth goes 1, 0, -1, so this path leaves the drive; a/../b above goes 1, 0, 1 and stays on
  // it.
  EXPECT_EQ(PlaceOf(*map, "C:\\A\\..\\.."), DrivePlace::kAboveRoot);
  EXPECT_EQ(PlaceOf(*map, "D:\\GORSWALD"), DrivePlace::kNotMapped);
  EXPECT_EQ(PlaceOf(*map, "\\GORSWALD"), DrivePlace::kNoLetter);
  EXPECT_EQ(PlaceOf(*map, "/srv/bbs"), DrivePlace::kNoLetter);
}

}  // namespace
