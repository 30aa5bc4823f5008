// ctest label: quick

#include "lordsim/door_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lordsim/door_launch.h"
#include "lordsim/sample_lord.h"
#include "platform/files.h"
#include "tests/lordsim/lord_test_support.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Module programs in the module's directory inside LORD's and in a stand-in for lordsim's
// directory.
class NativeProgramTest : public ::testing::Test {
 protected:
  // Makes the directories but puts no program in them. Each test writes the programs it needs, so
  // what is found depends on that test alone.
  void SetUp() override {
    // The two places in the order they are searched: LORD's directory, then the fallback. "Lord"
    // is in mixed case on purpose of the lookup: a DOS path in capitals must still lead to it.
    places = {dir.path() + "/Lord", dir.path() + "/build"};
    moduleDir = places.lordDir + "/gorswald";
    programDir = places.fallbackDir;
    std::filesystem::create_directories(moduleDir);
    std::filesystem::create_directories(programDir);
  }

  TempDir dir;
  ProgramPlaces places;
  std::string moduleDir;
  std::string programDir;
};

// A program stands in both places, so the result also shows that the translated path goes before
// the fallback. The spellings vary in slashes, letter case and the .EXE ending, and two are
// relative to LORD's directory; all must give the name as it is on disk.
TEST_F(NativeProgramTest, FindsTheNativeProgramAtTheTranslatedPath) {
  WriteScript(moduleDir + "/gorswald", "exit 0\n");
  WriteScript(programDir + "/gorswald", "exit 0\n");
  for (const std::string& dos :
       {DosPath(moduleDir) + "\\GORSWALD.EXE", DosPath(moduleDir) + "\\gorswald.exe",
        moduleDir + "/GORSWALD", moduleDir + "/gorswald.EXE", std::string("GORSWALD\\GORSWALD.EXE"),
        std::string("gorswald/gorswald")}) {
    EXPECT_EQ(NativeProgram(dos, places, nullptr), moduleDir + "/gorswald") << dos;
  }
}

TEST_F(NativeProgramTest, FallsBackToTheProgramOfThatNameBesideLordsim) {
  WriteScript(programDir + "/gorswald", "exit 0\n");
  // Not executable at the module's path: not a program.
  WriteTextFile(moduleDir + "/gorswald", "");
  // In the fallback directory only the last part of the path counts: C:\NO\SUCH\PLACE\GORSWALD.EXE
  // is looked up there as gorswald.
  for (const std::string& dos :
       {DosPath(moduleDir) + "\\GORSWALD.EXE", std::string("C:\\NO\\SUCH\\PLACE\\GORSWALD.EXE"),
        std::string("/X/Y/GORSWALD.EXE"), std::string("GORSWALD.EXE")}) {
    EXPECT_EQ(NativeProgram(dos, places, nullptr), programDir + "/gorswald") << dos;
  }
}

// No program is written here, so both places fail and are listed in the order of the search. The
// ending .EXE is gone from the names, but they keep their capitals, as no file on disk gave them
// another form.
TEST_F(NativeProgramTest, NamesThePlacesTriedWhenThereIsNoProgram) {
  std::vector<std::string> tried;
  EXPECT_EQ(NativeProgram("/X/Y/GORSWALD.EXE", places, &tried), std::nullopt);
  EXPECT_EQ(tried, (std::vector<std::string>{TranslatePath("/X/Y/GORSWALD"),
                                             TranslatePath(programDir + "/GORSWALD")}));
}

// Only the first word is translated to a Linux path, and it is also argv[0]. The directory after
// /CP stays in DOS form, and "/N*" becomes "/N7".
TEST_F(NativeProgramTest, BuildsTheCommandWithTheNodeAndTheNativeProgram) {
  WriteScript(moduleDir + "/gorswald", "exit 0\n");
  const std::string line = DosPath(moduleDir) + "\\GORSWALD.EXE /CP" + DosPath(moduleDir) + " /N*";
  std::string error;
  std::optional<DoorCommand> command = BuildDoorCommand(line, 7, places, &error);
  ASSERT_TRUE(command) << error;
  EXPECT_EQ(command->program, moduleDir + "/gorswald");
  EXPECT_EQ(command->argv,
            (std::vector<std::string>{moduleDir + "/gorswald", "/CP" + DosPath(moduleDir), "/N7"}));
}

// A line of blanks has no first word to look up, so it gets a message of its own. The other
// message is searched, not compared in full, as more text may stand around the part that matters.
TEST_F(NativeProgramTest, RefusesAnEmptyLineOrAMissingProgram) {
  std::string error;
  EXPECT_EQ(BuildDoorCommand("   ", 1, places, &error), std::nullopt);
  EXPECT_EQ(error, "the command line is empty");
  EXPECT_EQ(BuildDoorCommand("C:\\NOWHERE\\GORSWALD.EXE /N*", 1, places, &error), std::nullopt);
  EXPECT_NE(error.find("no program for C:\\NOWHERE\\GORSWALD.EXE"), std::string::npos) << error;
}

// Lines with shell syntax in them, run through /bin/echo: every word reaches the program
// as it stands and nothing of it is carried out.
struct HostileCase {
  const char* name;
  std::string tail;      // after the program; {dir} stands for the test's directory
  std::string expected;  // what echo prints
};

void PrintTo(const HostileCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "tail", c.tail, "expected", c.expected);
}

class HostileLineTest : public ::testing::TestWithParam<HostileCase> {};

// Replaces every {dir}, which is 5 characters long. The search starts again from the front each
// time, so `dir` must not contain {dir} itself or the loop would never end.
std::string WithDir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// Two checks work together: the output shows that the words arrived unchanged, and the absence of
// the file "pwned" shows that no touch was run. C:\BIN\ECHO.EXE leads to /bin/echo, so both places
// can be the empty temporary directory.
TEST_P(HostileLineTest, RunsNoShell) {
  TempDir dir;
  const std::string pwned = dir.path() + "/pwned";
  std::string error;
  std::optional<DoorCommand> command =
      BuildDoorCommand("C:\\BIN\\ECHO.EXE " + WithDir(GetParam().tail, dir.path()), 3,
                       {dir.path(), dir.path()}, &error);
  ASSERT_TRUE(command) << error;
  const std::string outPath = dir.path() + "/out";
  int out = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(out, 0);
  DoorExit exit = RunDoorProgram(*command, dir.path(), out);
  close(out);
  ASSERT_TRUE(exit.started) << exit.error;
  EXPECT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0);
  // echo puts one blank between its arguments and a newline at the end. The tails have single
  // blanks, so the words joined again equal the line.
  EXPECT_EQ(ReadTextFile(outPath), WithDir(GetParam().expected, dir.path()) + "\n");
  EXPECT_FALSE(std::filesystem::exists(pwned));
}

// The node is 3. An asterisk is replaced even where a shell mark touches it, so "/N*;" arrives as
// the single word "/N3;".
INSTANTIATE_TEST_SUITE_P(
    Lines, HostileLineTest,
    ::testing::Values(HostileCase{"Semicolon", "/CPC:\\X /N*; touch {dir}/pwned",
                                  "/CPC:\\X /N3; touch {dir}/pwned"},
                      HostileCase{"And", "/N* && touch {dir}/pwned", "/N3 && touch {dir}/pwned"},
                      HostileCase{"CommandSubstitution", "$(touch {dir}/pwned)",
                                  "$(touch {dir}/pwned)"},
                      HostileCase{"Backticks", "`touch {dir}/pwned`", "`touch {dir}/pwned`"},
                      HostileCase{"Pipe", "/N*|touch {dir}/pwned", "/N3|touch {dir}/pwned"},
                      HostileCase{"Redirection", "/N* > {dir}/pwned", "/N3 > {dir}/pwned"}),
    ByName());

struct ExitCase {
  std::string line;
  bool exited;
  // The exit code when `exited` is true, otherwise the number of the signal that ended the door.
  int code;
  std::string described;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
  PrintFields(os, "line", c.line, "exited", c.exited, "code", c.code, "described", c.described);
}

class DoorExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DoorExitTest, ReportsHowTheDoorEnded) {
  TempDir dir;
  // $$ is the script's own shell, so the door kills itself and leaves a signal instead of an exit
  // code.
  WriteScript(dir.path() + "/door", "kill -9 $$\n");
  WriteScript(dir.path() + "/fails", "exit 3\n");
  std::string error;
  std::optional<DoorCommand> command =
      BuildDoorCommand(GetParam().line, 1, {dir.path(), "/"}, &error);
  ASSERT_TRUE(command) << error;
  DoorExit exit = RunDoorProgram(*command, dir.path(), -1);
  ASSERT_TRUE(exit.started) << exit.error;
  EXPECT_EQ(exit.exited, GetParam().exited);
  EXPECT_EQ(exit.code, GetParam().code);
  EXPECT_EQ(DescribeExit(exit), GetParam().described);
}

// FAILS.EXE and DOOR.EXE have no directory, so they are found in LORD's directory, where the test
// wrote them as "fails" and "door".
INSTANTIATE_TEST_SUITE_P(Programs, DoorExitTest,
                         ::testing::Values(ExitCase{"C:\\BIN\\TRUE.EXE", true, 0, "exit code 0"},
                                           ExitCase{"FAILS.EXE", true, 3, "exit code 3"},
                                           ExitCase{"DOOR.EXE", false, 9, "killed by signal 9"}),
                         NamedBy([](const ExitCase& c) {
                           return (c.exited ? "Exit" : "Signal") + std::to_string(c.code);
                         }));

// pwd prints the directory it runs in, so its output shows where the door was started. It prints
// the path with symbolic links resolved, so the temporary directory must not be reached through
// one.
TEST(RunDoorProgramTest, RunsTheDoorInLordsDirectory) {
  TempDir dir;
  std::string error;
  std::optional<DoorCommand> command =
      BuildDoorCommand("C:\\BIN\\PWD.EXE", 1, {dir.path(), "/"}, &error);
  ASSERT_TRUE(command) << error;
  const std::string outPath = dir.path() + "/out";
  int out = open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_TRUE(RunDoorProgram(*command, dir.path(), out).started);
  close(out);
  EXPECT_EQ(ReadTextFile(outPath), dir.path() + "\n");
}

TEST(RunDoorProgramTest, SaysWhyTheDoorCouldNotStart) {
  TempDir dir;
  WriteTextFile(dir.path() + "/door", "not a program");
  // The command is put together by hand, because BuildDoorCommand takes no file that is not
  // executable. The file exists but has no execute permission, hence "Permission denied".
  DoorExit exit = RunDoorProgram({dir.path() + "/door", {dir.path() + "/door"}}, dir.path(), -1);
  EXPECT_FALSE(exit.started);
  EXPECT_EQ(exit.error,
            "cannot run " + dir.path() + "/door in " + dir.path() + ": Permission denied");
  // /bin/true exists, so here the error can only come from the missing working directory.
  exit = RunDoorProgram({"/bin/true", {"/bin/true"}}, dir.path() + "/none", -1);
  EXPECT_FALSE(exit.started);
  EXPECT_NE(exit.error.find("No such file or directory"), std::string::npos) << exit.error;
}

}  // namespace
