// ctest label: terminal
// --help, --version and unknown options of the three real programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

// One command line with the answer it must give. Status 0 goes with an answer on standard output,
// 2 with a complaint on standard error, and the other stream stays empty.
struct OptionCase {
  std::string name;
  std::vector<std::string> argv;
  int status;
  std::string output;  // what standard output begins with ("" : nothing at all)
  std::string errors;  // what standard error holds ("" : nothing at all)
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class ProgramOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ProgramOptionsTest, AnswerOnTheRightStreamWithTheRightCode) {
  const OptionCase& c = GetParam();
  TempDir work;
  RunOptions options;
  options.workDir = work.path();
  // Without this the test could not tell on which of the two streams a text came.
  options.splitErrors = true;
  ProgramRun run = RunProgram(c.argv, options);
  EXPECT_EQ(run.status, c.status) << run.output << run.errors;
  // Nothing expected needs a check of its own: every string begins with the empty string and
  // contains it, so the comparisons in the else branches would pass whatever was printed.
  if (c.output.empty()) {
    EXPECT_EQ(run.output, "");
  } else {
    // substr cuts to what is there, so an output shorter than expected fails the comparison
    // instead of throwing.
    EXPECT_EQ(run.output.substr(0, c.output.size()), c.output) << run.output;
  }
  if (c.errors.empty()) {
    EXPECT_EQ(run.errors, "");
  } else {
    EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
  }
  // An option is answered before anything of a start-up: no log anywhere.
  EXPECT_FALSE(PathExists(work.path() + "/VORNIK.ERR"));
}

// Just the start of the usage, enough for a prefix check. It is a std::string so that the cases
// below can join it to a literal with +.
const std::string kDoorUsage = "usage: gorswald /CP<module directory> /N<node>";

// A newline between complaint and usage in an expected text means that the usage must follow
// directly. The newline after a version keeps 1.01 from matching a longer number such as 1.012. In
// GorswaldCheckWithoutPath the node is given, so the missing /CP alone causes the complaint.
INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramOptionsTest,
    ::testing::Values(
        OptionCase{"GorswaldHelp", {GORSWALD_BINARY, "--help"}, 0, kDoorUsage, ""},
        OptionCase{"GorswaldShortHelp", {GORSWALD_BINARY, "-h"}, 0, kDoorUsage, ""},
        OptionCase{"GorswaldVersion", {GORSWALD_BINARY, "--version"}, 0, "gorswald 1.01\n", ""},
        OptionCase{"GorswaldUnknown",
                   {GORSWALD_BINARY, "--verbose"},
                   2,
                   "",
                   "gorswald: unknown option --verbose\n" + kDoorUsage},
        OptionCase{"GorswaldCheckWithoutPath",
                   {GORSWALD_BINARY, "--check", "/N1"},
                   2,
                   "",
                   "--check needs /CP<module directory> /N<node>"},
        OptionCase{"GorsinstHelp", {GORSINST_BINARY, "--help"}, 0, "usage: gorsinst", ""},
        OptionCase{"GorsinstVersion", {GORSINST_BINARY, "--version"}, 0, "gorsinst 1.01\n", ""},
        OptionCase{"GorsinstUnknown",
                   {GORSINST_BINARY, "--yes"},
                   2,
                   "",
                   "gorsinst: unknown option --yes\nusage: gorsinst"},
        OptionCase{"GorsinstArgument",
                   {GORSINST_BINARY, "C:\\LORD"},
                   2,
                   "",
                   "gorsinst: unexpected argument C:\\LORD\nusage: gorsinst"},
        OptionCase{"LordsimHelp", {LORDSIM_BINARY, "--help"}, 0, "usage: lordsim setup", ""},
        OptionCase{"LordsimVersion", {LORDSIM_BINARY, "--version"}, 0, "lordsim 1.01\n", ""},
        OptionCase{"LordsimUnknown",
                   {LORDSIM_BINARY, "--play"},
                   2,
                   "",
                   "lordsim: unknown option --play\nusage: lordsim"}),
    ByName());

// A tail from LORD always holds /CP: then an option-like word is no option, and the start-up
// goes its way (here to the end that a missing VORNIK.DAT makes, logged where it ran).
TEST(DoorOptionsTest, WithAPathTheStartUpIsAsAlways) {
  TempDir work;
  RunOptions options;
  options.workDir = work.path();
  options.splitErrors = true;
  ProgramRun run =
      RunProgram({GORSWALD_BINARY, "/CP" + work.path() + "/NONE", "/N1", "--help"}, options);
  // A missing configuration also ends with 0, as --help would, so it takes the absent usage and
  // the log line below to tell the two apart.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("usage:"), std::string::npos) << run.output;
  EXPECT_NE(ReadFileBytes(work.path() + "/VORNIK.ERR")
                .find("Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating..."),
            std::string::npos);
}

TEST(DoorOptionsTest, NoArgumentsOnATerminalEndAsAlwaysThenShowTheUsage) {
  TempDir work;
  TmuxScreen screen;
  // The echo puts the door's exit status on the pane, and the sleep keeps the pane open, since
  // tmux closes it when its command ends.
  ASSERT_TRUE(screen.Start(std::string(GORSWALD_BINARY) + "; echo ended $?; sleep 60", 80, 25,
                           work.path()));
  // This waits for the door to end and checks its status in one step: any other status would leave
  // the text "ended 0" missing.
  std::optional<std::string> pane = screen.WaitForText("ended 0");
  ASSERT_TRUE(pane);
  EXPECT_NE(pane->find(kDoorUsage), std::string::npos) << *pane;
  // The usage must stand above the echoed status, so it was printed by the door before it ended.
  EXPECT_LT(pane->find(kDoorUsage), pane->find("ended 0")) << *pane;
  EXPECT_NE(ReadFileBytes(work.path() + "/VORNIK.ERR")
                .find("Invalid Path Data on CommandLine!!!, Terminating..."),
            std::string::npos);
}

// ./play says what is wrong with its arguments before it installs or builds anything.
TEST(PlayScriptTest, WrongArgumentsStopBeforeTheBuild) {
  // In turn: a port that is no number, a port above 65535, one argument too many after a good
  // port, an unknown word, and an argument to local, which takes none.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"telnet", "abc"}, std::vector<std::string>{"telnet", "70000"},
        std::vector<std::string>{"telnet", "23", "more"}, std::vector<std::string>{"hunt"},
        std::vector<std::string>{"local", "1"}}) {
    std::vector<std::string> argv = {SOURCE_DIR "/play"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.splitErrors = true;
    ProgramRun run = RunProgram(argv, options);
    EXPECT_EQ(run.status, 2) << args[0];
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("usage: ./play"), std::string::npos) << run.errors;
    // The script's progress would show as "Installing", so its absence, with the empty output
    // above, shows that the script stopped at its arguments.
    EXPECT_EQ(run.errors.find("Installing"), std::string::npos) << run.errors;
  }
}

}  // namespace
