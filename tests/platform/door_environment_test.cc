// ctest label: quick
// What gorsbridge hands the door in its environment: the drive map, the relay's link and the
// hand-back pipe.
#include "platform/door_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Feeds raw variable values to ReadDoorEnvironment and compares the verdict and the filled
// DoorEnvironment with the row; a null pointer stands for an unset variable. Rows without a pipe
// leave out the last two members and so expect a descriptor of -1. A separate test drives
// HandedBack with a real pipe, asking once before and once after the writing end is closed.
struct EnvironmentCase {
  const char* name;
  const char* drives;
  const char* link;
  bool ok;
  std::string mapText;
  bool relay;
  const char* handBack = nullptr;
  int handBackFd = -1;
};

class DoorEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(DoorEnvironmentTest, ReadsTheVariables) {
  const EnvironmentCase& c = GetParam();
  DoorEnvironment environment;
  std::string error;
  ASSERT_EQ(ReadDoorEnvironment(c.drives, c.link, c.handBack, &environment, &error), c.ok) << error;
  if (!c.ok) return;
  // The map is optional, so it is tested before Text() is called; a row without drives expects "".
  EXPECT_EQ(environment.drives ? environment.drives->Text() : "", c.mapText);
  EXPECT_EQ(environment.relayLink, c.relay);
  EXPECT_EQ(environment.handBackFd, c.handBackFd);
}

INSTANTIATE_TEST_SUITE_P(
    Values, DoorEnvironmentTest,
    ::testing::Values(EnvironmentCase{"NeitherSet", nullptr, nullptr, true, "", false},
                      EnvironmentCase{"BothEmpty", "", "", true, "", false},
                      EnvironmentCase{"Both", "C=/srv", "relay", true, "C=/srv", true},
                      EnvironmentCase{"MalformedDrives", "C:/srv", nullptr, false, "", false},
                      EnvironmentCase{"UnknownLink", nullptr, "telnet", false, "", false},
                      EnvironmentCase{"HandBack", nullptr, nullptr, true, "", false, "3", 3},
                      EnvironmentCase{"HandBackNotANumber", nullptr, nullptr, false, "", false,
                                      "three"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pipe says nothing until the bridge closes its end (or is gone).
TEST(HandBackTest, IsGivenWhenTheBridgesEndCloses) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Nothing was written and the other end is still open, so a plain blocking read would hang here.
  EXPECT_FALSE(HandedBack(ends[0]));
  close(ends[1]);
  EXPECT_TRUE(HandedBack(ends[0]));
  close(ends[0]);
}

}  // namespace
