// ctest label: quick

#include "lord/command_tail.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/support/param_names.h"

namespace {

// Checks how a raw command tail is taken apart into a module directory and its switches. Each row
// pairs one tail with the values expected of it, and a single parameterized test body runs
// ParseCommandTail on the tail and compares the result member by member. Switches missing from the
// tail are expected as 0. The directory is expected in upper case even where the tail has it in
// lower case.
struct TailCase {
  const char* name;
  std::string raw;
  bool hasPath;
  // True in the rows where a directory stands between /CP and a later node switch; in the other
  // rows moduleDir is expected empty. "/CP/N2" has the path switch but nothing to cut out.
  bool pathCut;
  std::string moduleDir;
  int16_t node;
  int16_t handshake;
  int16_t debugMode;
  int16_t forceColorCrtc;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TailCase; without it a failing row would print as raw bytes.
void PrintTo(const TailCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "raw", c.raw, "hasPath", c.hasPath, "pathCut", c.pathCut,
              "moduleDir", c.moduleDir, "node", c.node, "handshake", c.handshake, "debugMode",
              c.debugMode, "forceColorCrtc", c.forceColorCrtc);
}

class CommandTailTest : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailTest, FindsTheSwitches) {
  const TailCase& c = GetParam();
  CommandTail tail = ParseCommandTail(c.raw);
  EXPECT_EQ(tail.hasPath, c.hasPath);
  EXPECT_EQ(tail.pathCut, c.pathCut);
  EXPECT_EQ(tail.moduleDir, c.moduleDir);
  EXPECT_EQ(tail.nodeNumber, c.node);
  EXPECT_EQ(tail.handshake, c.handshake);
  EXPECT_EQ(tail.debugMode, c.debugMode);
  EXPECT_EQ(tail.forceColorCrtc, c.forceColorCrtc);
}

// A node number takes at most two digits, so "/N123" gives 12, and it ends at the first non-digit.
// In the Linux row neither "/nodes" nor "/mods" may pass for a switch: the node is 3 and
// forceColorCrtc stays 0.
INSTANTIATE_TEST_SUITE_P(
    Tails, CommandTailTest,
    ::testing::Values(
        TailCase{"LordsForm", "/CPC:\\GAMES\\GORSWALD /N2", true, true, "C:\\GAMES\\GORSWALD", 2, 0,
                 0, 0},
        TailCase{"LowerCase", "/cpc:\\games\\gorswald /n2", true, true, "C:\\GAMES\\GORSWALD", 2, 0,
                 0, 0},
        TailCase{"LeadingBlanks", "   /CPC:\\G /N3", true, true, "C:\\G", 3, 0, 0, 0},
        TailCase{"TwoDigitNode", "/CPC:\\G /N12", true, true, "C:\\G", 12, 0, 0, 0},
        TailCase{"ThirdDigitIgnored", "/CPC:\\G /N123", true, true, "C:\\G", 12, 0, 0, 0},
        TailCase{"NodeStopsAtALetter", "/CPC:\\G /N1X", true, true, "C:\\G", 1, 0, 0, 0},
        TailCase{"Handshake", "/CPC:\\G /N1 /HS2", true, true, "C:\\G", 1, 2, 0, 0},
        TailCase{"HandshakeNotADigit", "/CPC:\\G /N1 /HSX", true, true, "C:\\G", 1, 0, 0, 0},
        TailCase{"Debug", "/CPC:\\G /N1 /DB", true, true, "C:\\G", 1, 0, 1, 0},
        TailCase{"ColourCursor", "/CPC:\\G /N1 /m", true, true, "C:\\G", 1, 0, 0, 1},
        TailCase{"AllSwitches", "/CPC:\\G /N4 /HS9 /DB /M", true, true, "C:\\G", 4, 9, 1, 1},
        TailCase{"NoPath", "/N2 /HS1", false, false, "", 2, 1, 0, 0},
        TailCase{"PathWithoutNode", "/CPC:\\GAMES\\GORSWALD", true, false, "", 0, 0, 0, 0},
        TailCase{"NodeRightBehindPath", "/CP/N2", true, false, "", 2, 0, 0, 0},
        TailCase{"Empty", "", false, false, "", 0, 0, 0, 0},
        // A Linux directory may hold "/N" or "/M" itself.
        TailCase{"LinuxDirectory", "/CP/srv/nodes/mods/gorswald /N3", true, true,
                 "/SRV/NODES/MODS/GORSWALD", 3, 0, 0, 0}),
    ByName());

}  // namespace
