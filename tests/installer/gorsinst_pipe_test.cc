// ctest label: processes
// The real program with its answers from a pipe, in a directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "installer/console.h"
#include "installer/dialogue.h"
#include "installer/screen.h"
#include "tests/installer/install_dirs.h"
#include "tests/installer/text_forms.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  int exit_code;
  std::string screen;
};

class GorsinstPipeTest : public ::testing::Test, public InstallDirs {
 protected:
  // The answers as a script would send them: one line each through a pipe.
  Outcome RunBinary(const std::string& input) {
    // The answers and the captured screen lie one level above the work directory, which keeps them
    // out of the directory where the program writes.
    WriteFileBytes(root() + "/answers", input);
    const std::string command =
        "cd '" + work() + "' && cat ../answers | '" GORSINST_BINARY "' > ../screen";
    // A pipeline's status is that of its last command, here the program and not cat. WEXITSTATUS
    // has a meaning only if WIFEXITED holds.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    return {WEXITSTATUS(status), ReadFileBytes(root() + "/screen")};
  }

  std::string answers(const std::string& lord_dir) const {
    return lord_dir + "\nc:\\lord\\gorswald\nBig Pine, BBS\nAl\nDe Vries\n\ny\n\n";
  }
};

TEST_F(GorsinstPipeTest, DrawsWhatTheDialogueDrawsAndWritesTheFiles) {
  // The path is typed in capitals, so the echo and the later screens spell it alike and one
  // replacement covers them all.
  const std::string input = answers(Upper(lord()));
  const Outcome outcome = RunBinary(input);
  EXPECT_EQ(outcome.exit_code, 0);

  // The same dialogue runs in-process on a second tree, so it does not append to the files checked
  // below.
  TempDir other;
  mkdir((other.path() + "/lord").c_str(), 0755);
  std::istringstream in(ReplaceAll(input, Upper(lord()), Upper(other.path() + "/lord")));
  std::ostringstream out;
  StreamConsole console(in, out);
  Screen screen(out);
  ASSERT_EQ(RunInstaller(console, screen, other.path()), kInstalled);
  // Swapping the temporary directory's name back makes the two outputs comparable byte for byte.
  EXPECT_EQ(outcome.screen, ReplaceAll(out.str(), Upper(other.path()), Upper(root())));

  EXPECT_EQ(ReadFileBytes(work() + "/VORNIK.DAT"),
            Upper(lord()) + "\\\r\nC:\\LORD\\GORSWALD\\\r\nBig Pine, BBS\r\nAl\r\nDe Vries\r\n");
  EXPECT_EQ(ReadFileBytes(lord() + "/3RDPARTY.DAT"),
            "C:\\LORD\\GORSWALD\\GORSWALD.EXE /CPC:\\LORD\\GORSWALD /N*\r\n"
            "`9G`7orsewald `1v`91`1.1`901\r\n");
  EXPECT_EQ(ReadFileBytes(lord() + "/LOGNOW.TXT"),
            "`5  From the forest, you can hear the deer calling your name...\r\n"
            "`5  Are you good enough?  `7Try `9Gorsewald v1.01!!!\r\n");
}

TEST_F(GorsinstPipeTest, ExitCodesTellHowTheRunEnded) {
  // The codes are 1 for a missing LORD directory, 2 for a file that cannot be written and 3 for
  // input that ends early.
  EXPECT_EQ(RunBinary(answers(lord() + "/missing")).exit_code, 1);
  mkdir((lord() + "/3RDPARTY.DAT").c_str(), 0755);
  EXPECT_EQ(RunBinary(answers(lord())).exit_code, 2);
  // Ten characters hold too few lines to reach the confirmation.
  EXPECT_EQ(RunBinary(answers(lord()).substr(0, 10)).exit_code, 3);
}

}  // namespace
