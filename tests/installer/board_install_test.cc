// ctest label: processes
// The installer on a board whose DOS LORD runs in an emulator: the drives given, the
// directories answered as DOS sees them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "installer/console.h"
#include "installer/dialogue.h"
#include "installer/screen.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// The length is given because the bytes contain a zero, at which a plain C string would end after
// "MZ relay". The 12 bytes include the literal's own closing zero, so a copy made as text would
// show.
const std::string kRelayBytes = std::string("MZ relay\0\x01\xff", 12);
// One entry is two lines: the command, with the directory after /CP lacking its last backslash,
// and the coloured name.
const std::string kEntry =
    "C:\\GORSWALD\\GORSWALD.EXE /CPC:\\GORSWALD /N*\r\n`9G`7orsewald `1v`91`1.1`901\r\n";

// Every answer gets its line end, so an empty string stands for a bare Enter.
std::string Answers(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Drive C: is the board's directory: LORD in C:\LORD, the module in C:\GORSWALD, run in
// the module's directory; a relay to hand over stands apart.
class BoardInstallTest : public ::testing::Test {
 protected:
  // The first relay source is never created, so each install here has to pass over it and find the
  // second one. The board's directory must exist before the two inside it can be made.
  void SetUp() override {
    mkdir(board().c_str(), 0755);
    mkdir(lord().c_str(), 0755);
    mkdir(module().c_str(), 0755);
    WriteFileBytes(dir_.path() + "/relay.exe", kRelayBytes);
    drives_.relaySources = {dir_.path() + "/none.exe", dir_.path() + "/relay.exe"};
    std::string error;
    ASSERT_TRUE(drives_.map.Add("C=" + board(), &error)) << error;
  }

  std::string board() const { return dir_.path() + "/bbs"; }
  std::string lord() const { return board() + "/LORD"; }
  std::string module() const { return board() + "/GORSWALD"; }

  // Runs the whole dialogue on string streams, with the fixture's drive map. The screen is handed
  // back only to a caller that asks for it.
  InstallResult Run(const std::vector<std::string>& input, std::string* screen = nullptr) {
    std::istringstream in(Answers(input));
    std::ostringstream out;
    StreamConsole console(in, out);
    Screen drawn(out);
    const InstallResult result = RunInstaller(console, drawn, module(), &drives_);
    if (screen != nullptr) *screen = out.str();
    return result;
  }

  TempDir dir_;
  BoardDrives drives_;
};

// In the order asked: LORD's directory, the module's directory, the board's name, the sysop's
// first and last name, a key, the confirmation and another key.
const std::vector<std::string> kDosAnswers = {
    "c:\\lord", "C:\\GORSWALD\\", "Pine BBS", "Al", "Bo", "", "y", ""};

TEST_F(BoardInstallTest, DosAnswersWriteTheDosLineAndPutTheRelayInTheModulesDirectory) {
  std::string screen;
  ASSERT_EQ(Run(kDosAnswers, &screen), kInstalled) << screen;
  // The directories are stored in upper case and with one closing backslash, whether the answer
  // had one or not. The names stay as typed.
  EXPECT_EQ(ReadFileBytes(module() + "/VORNIK.DAT"),
            "C:\\LORD\\\r\nC:\\GORSWALD\\\r\nPine BBS\r\nAl\r\nBo\r\n");
  EXPECT_EQ(ReadFileBytes(lord() + "/3RDPARTY.DAT"), kEntry);
  EXPECT_NE(ReadFileBytes(lord() + "/LOGNOW.TXT"), "");
  EXPECT_EQ(ReadFileBytes(module() + "/GORSWALD.EXE"), kRelayBytes);
  // The message names the relay twice, by its DOS path and by the Linux path which the map makes
  // of it.
  EXPECT_NE(screen.find("The DOS relay is in place as C:\\GORSWALD\\GORSWALD.EXE (" + module() +
                        "/GORSWALD.EXE)."),
            std::string::npos);
}

// A second run does not look for its earlier entry: 3RDPARTY.DAT grows by the same two lines,
// while the relay ends up with the same bytes.
TEST_F(BoardInstallTest, RunAgainAddsAnotherEntryAndLeavesTheSameRelay) {
  ASSERT_EQ(Run(kDosAnswers), kInstalled);
  ASSERT_EQ(Run(kDosAnswers), kInstalled);
  EXPECT_EQ(ReadFileBytes(lord() + "/3RDPARTY.DAT"), kEntry + kEntry);
  EXPECT_EQ(ReadFileBytes(module() + "/GORSWALD.EXE"), kRelayBytes);
  // No temporary file of the copy is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(module())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2);  // VORNIK.DAT and GORSWALD.EXE
}

// A directory DOS LORD could not reach is asked for again, with the reason below it.
struct OffDriveCase {
  const char* name;
  std::string answer;  // {B}: the board's Linux directory
  std::string reason;
};

void PrintTo(const OffDriveCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "answer", c.answer, "reason", c.reason);
}

class OffDriveAnswerTest : public BoardInstallTest,
                           public ::testing::WithParamInterface<OffDriveCase> {};

// The search starts from the front after each replacement, so the board's path must not contain
// "{B}" itself or the loop would not end.
std::string Fill(std::string text, const std::string& board) {
  for (size_t at = text.find("{B}"); at != std::string::npos; at = text.find("{B}"))
    text.replace(at, 3, board);
  return text;
}

TEST_P(OffDriveAnswerTest, IsAskedAgainWithTheReason) {
  // The bad answer goes before the good one, first for LORD's directory and then for the module's.
  // If it were not asked again, every later answer would slip down one question and VORNIK.DAT
  // would show it.
  for (int question = 0; question < 2; ++question) {
    std::vector<std::string> input = kDosAnswers;
    const std::string bad = Fill(GetParam().answer, board());
    input.insert(input.begin() + question, bad);
    std::string screen;
    ASSERT_EQ(Run(input, &screen), kInstalled) << screen;
    EXPECT_NE(screen.find(Fill(GetParam().reason, board())), std::string::npos) << screen;
    EXPECT_EQ(ReadFileBytes(module() + "/VORNIK.DAT"),
              "C:\\LORD\\\r\nC:\\GORSWALD\\\r\nPine BBS\r\nAl\r\nBo\r\n");
  }
}

// One case for each way to miss the map: no drive letter at all, a letter without a directory, and
// a path that leaves the top of its drive. Each reason ends with the map, so the sysop sees what
// is allowed.
INSTANTIATE_TEST_SUITE_P(
    Answers, OffDriveAnswerTest,
    ::testing::Values(
        OffDriveCase{"LinuxPath", "{B}/LORD",
                     "{B}/LORD: answer as DOS sees it, on a drive of the map (C={B})"},
        OffDriveCase{"LetterNotMapped", "d:\\lord", "Drive d: is not in the map (C={B})"},
        OffDriveCase{"AboveTheDrive", "C:\\..\\LORD",
                     "C:\\..\\LORD climbs out of drive C: (C={B})"}),
    ByName());

TEST_F(BoardInstallTest, NoRelayToHandOverLeavesLordsFilesUnchanged) {
  drives_.relaySources = {dir_.path() + "/none.exe"};
  std::string screen;
  EXPECT_EQ(Run(kDosAnswers, &screen), kFileNotWritten);
  EXPECT_NE(screen.find("C:\\GORSWALD\\GORSWALD.EXE could not be put in place: the DOS relay "
                        "was not found (looked for " +
                        dir_.path() + "/none.exe).  LORD's files were not changed."),
            std::string::npos)
      << screen;
  // The relay comes before LORD's files, so a missing one leaves no entry that points to a program
  // which is not there.
  EXPECT_FALSE(PathExists(lord() + "/3RDPARTY.DAT"));
  EXPECT_FALSE(PathExists(module() + "/GORSWALD.EXE"));
}

TEST_F(BoardInstallTest, LordsDirectoryIsLookedForThroughTheMap) {
  std::vector<std::string> input = kDosAnswers;
  // This path lies on a mapped drive, so the question accepts it. That the directory is missing
  // comes out only later, and the installer does not create it.
  input[0] = "C:\\NOLORD";
  EXPECT_EQ(Run(input), kLordDirMissing);
  EXPECT_FALSE(PathExists(board() + "/NOLORD"));
}

// The real program, its drives from --drive or GORSWALD_DRIVES, its relay the one built
// beside it.
class GorsinstBoardTest : public BoardInstallTest {
 protected:
  // The shell has changed to the module's directory, two levels below the temporary one, hence the
  // "../../" paths. The environment text stands before the program, so its assignment holds for
  // this one command.
  int RunBinary(const std::string& options, const std::string& environment) {
    WriteFileBytes(dir_.path() + "/answers", Answers(kDosAnswers));
    const std::string command = "cd '" + module() + "' && " + environment +
                                " '" GORSINST_BINARY "' " + options +
                                " < ../../answers > ../../screen 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status);
  }
  std::string BuiltRelay() const { return ReadFileBytes(BUILD_DIR "/dos/GORSWALD.EXE"); }
};

TEST_F(GorsinstBoardTest, TakesTheDrivesFromItsOptionsOrTheEnvironment) {
  if (BuiltRelay().empty()) GTEST_SKIP() << "no DOS relay was built (nasm is missing)";
  // The same drive is given once as an option and once in the variable, where a semicolon
  // separates the entries and D: is there only to make a list.
  for (const auto& [options, environment] : std::vector<std::pair<std::string, std::string>>{
           {"--drive C=" + board(), ""}, {"", "GORSWALD_DRIVES='D=/nowhere;C=" + board() + "'"}}) {
    // Without this the second round would find the first round's relay and pass without having
    // copied anything.
    std::remove((module() + "/GORSWALD.EXE").c_str());
    EXPECT_EQ(RunBinary(options, environment), 0) << ReadFileBytes(dir_.path() + "/screen");
    EXPECT_EQ(ReadFileBytes(module() + "/GORSWALD.EXE"), BuiltRelay());
  }
  EXPECT_EQ(ReadFileBytes(lord() + "/3RDPARTY.DAT"), kEntry + kEntry);
}

// "C:/srv" has no equals sign and "C=relative" is not an absolute path. Both end with status 2
// before VORNIK.DAT is written.
TEST_F(GorsinstBoardTest, AMalformedDriveIsAUsageError) {
  EXPECT_EQ(RunBinary("--drive C:/srv", ""), 2);
  EXPECT_NE(ReadFileBytes(dir_.path() + "/screen").find("is not a drive letter"),
            std::string::npos);
  EXPECT_EQ(RunBinary("", "GORSWALD_DRIVES='C=relative'"), 2);
  EXPECT_FALSE(PathExists(module() + "/VORNIK.DAT"));
}

}  // namespace
