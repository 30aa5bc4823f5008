// ctest label: quick
// What gorsbridge hands the door in its environment: the drive map and the relay's link.
#include "platform/door_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Values, DoorEnvironmentTest,
    ::testing::Values(EnvironmentCase{"NeitherSet", nullptr, nullptr, true, "", false},
                      EnvironmentCase{"BothEmpty", "", "", true, "", false},
                      EnvironmentCase{"Both", "C=/srv", "relay", true, "C=/srv", true},
                      EnvironmentCase{"MalformedDrives", "C:/srv", nullptr, false, "", false},
                      EnvironmentCase{"UnknownLink", nullptr, "telnet", false, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
