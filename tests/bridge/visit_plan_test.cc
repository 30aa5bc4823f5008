// ctest label: quick

#include "bridge/visit_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "lordsim/sample_lord.h"
#include "platform/files.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Drive C: holding LORD in C:\LORD and the module in C:\GORSWALD, a caller on COM1 of
// node 1.
class VisitPlanTest : public ::testing::Test {
 protected:
  // The sample tree must exist before the config and info file are written into its directories.
  // The ASSERT on the drive mapping is fatal, so gtest skips the test body if it fails.
  void SetUp() override {
    lord = MakeSampleLord(dir.path());
    WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
    InfoFile info;
    info.name = "Bob";
    info.comPort = 1;
    WriteInfoFile(lord.lordDir, 1, info);
    std::string error;
    ASSERT_TRUE(drives.Add("C=" + dir.path(), &error)) << error;
  }
  PlanResult Plan(const std::string& tail) { return PlanVisit(tail, drives, files); }

  // Members are destroyed in reverse order, so the directory outlives the members declared after
  // it, which are set up from its path.
  TempDir dir;
  SampleLord lord;
  DriveMap drives;
  PosixFileSystem files;
};

TEST_F(VisitPlanTest, TheModulesWordsAsTheModuleWillReadThem) {
  // Runs of spaces and a tab both separate words, and the leading space yields no empty one: three
  // words come out. Bob is the name SetUp wrote for node 1, the node /N1 picks.
  const PlanResult result = Plan(" /CPC:\\GORSWALD   /N1\t/DB");
  ASSERT_FALSE(result.refused) << result.refusal;
  EXPECT_EQ(result.plan.node, 1);
  EXPECT_EQ(result.plan.player, "Bob");
  EXPECT_EQ(result.plan.args, (std::vector<std::string>{"/CPC:\\GORSWALD", "/N1", "/DB"}));
}

// Tails the module would read otherwise than as a caller's visit of that node.
struct TailCase {
  const char* name;
  std::string tail;
  std::string why;  // after "Gorsewald is not available: "
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TailCase.
void PrintTo(const TailCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "tail", c.tail, "why", c.why);
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedTailTest : public VisitPlanTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(RefusedTailTest, SaysWhy) {
  const PlanResult result = Plan(GetParam().tail);
  EXPECT_TRUE(result.refused);
  EXPECT_EQ(result.refusal, "Gorsewald is not available: " + GetParam().why);
}

// Each tail keeps a valid /CP word, so only the node or the option can cause the refusal. A bare
// /N counts as no node given, while /N0 is read and then refused. The option cases carry a good
// /N1 and put the option first and last, so its position must not matter.
INSTANTIATE_TEST_SUITE_P(Tails, RefusedTailTest,
                         ::testing::Values(TailCase{"ThreeDigitNode", " /CPC:\\GORSWALD /N100",
                                                    "its /N<node> has more than two digits."},
                                           TailCase{"NodeZero", " /CPC:\\GORSWALD /N0",
                                                    "node 0 is no node."},
                                           TailCase{"NodeWithoutDigits", " /CPC:\\GORSWALD /N",
                                                    "its command line has no /N<node>."},
                                           TailCase{"CheckOption", " --check /CPC:\\GORSWALD /N1",
                                                    "its command line holds --check, an option."},
                                           TailCase{"OptionAfterTheTail", " /CPC:\\GORSWALD /N1 -h",
                                                    "its command line holds -h, an option."}),
                         ByName());

}  // namespace
