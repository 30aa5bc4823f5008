// ctest label: terminal
// The real program in a real terminal: a detached tmux session of 80x25, typed at with
// send-keys and read back with capture-pane.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/installer/install_dirs.h"
#include "tests/installer/text_forms.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

constexpr int kLimitSeconds = 60;

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  rows.resize(25);
  return rows;
}

// gorsinst on a terminal of its own, run from work(). The shell around it notes the
// terminal's settings before and after, and then the exit code.
class GorsinstTmuxTest : public ::testing::Test, public InstallDirs {
 protected:
  std::string file(const std::string& name) const { return ReadFileBytes(root() + name); }

  // `redirect` follows the program's name in the shell's command line.
  void StartGorsinst(const std::string& redirect = "") {
    // The trap keeps the shell alive when a Ctrl-C ends the program.
    const std::string script = "trap : INT; stty -g > ../before; '" GORSINST_BINARY "'" + redirect +
                               "; echo $? > ../rc.tmp; stty -g > ../after; "
                               "mv ../rc.tmp ../rc; exec sleep 600";
    EXPECT_TRUE(tmux.Start(script, 80, 25, work()));
  }

  // The screen once it shows `text`; the last one seen when it never does.
  std::string WaitFor(const std::string& text) {
    if (std::optional<std::string> screen = tmux.WaitForText(text, kLimitSeconds)) return *screen;
    const std::string screen = tmux.Capture();
    ADD_FAILURE() << "no " << text << " in\n" << screen;
    return screen;
  }
  void WaitForExit() {
    EXPECT_TRUE(PollUntil([&] { return PathExists(root() + "/rc"); }, kLimitSeconds))
        << tmux.Capture();
  }

  // Types the five answers and waits for the first key prompt.
  void AnswerAll() {
    WaitFor("Enter LORD's main directory");
    tmux.Answer(DosForm(lord()));
    WaitFor("IGM's main directory");
    for (const char* answer : {"c:\\doors\\gorswald", "Pine Hollow, BBS", "Ann Marie"}) {
      tmux.Answer(answer);
    }
    tmux.Answer("Smith");
    WaitFor("hit a key...");
  }

  TmuxScreen tmux;  // ends before the directories, which its shell stays in
};

TEST_F(GorsinstTmuxTest, InstallsThroughTheTerminal) {
  StartGorsinst();
  std::vector<std::string> rows = Rows(WaitFor("Enter LORD's main directory"));
  EXPECT_EQ(rows[5], "Enter LORD's main directory (C:\\LORD\\)  --  \\ not needed");
  EXPECT_EQ(rows[6], ":");

  tmux.Answer(DosForm(lord()));
  WaitFor("IGM's main directory");
  rows = Rows(tmux.Capture(PaneLook::kColours));
  EXPECT_EQ(rows[6], ": \x1b[94m" + DosForm(lord()));

  for (const char* answer : {"c:\\doors\\gorswald", "Pine Hollow, BBS", "Ann Marie"}) {
    tmux.Answer(answer);
  }
  tmux.Answer("Smith");
  WaitFor("hit a key...");
  tmux.Press("x");

  const std::string path = Upper(DosForm(lord())) + "\\";
  rows = Rows(WaitFor("Are these OK?"));
  const std::vector<std::string> confirmation = {
      "LORD's directory:    " + path, "IGM's directory:     C:\\DOORS\\GORSWALD\\",
      "BBS Name:            Pine Hollow, BBS", "Sysop's first name:  Ann Marie",
      "Sysop's last name:   Smith"};
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 9), confirmation);
  EXPECT_EQ(rows[10], "Are these OK?  Y/N");
  EXPECT_EQ(Rows(tmux.Capture(PaneLook::kColours))[5],
            "\x1b[37mIGM's directory:     \x1b[94mC:\\DOORS\\GORSWALD\\");

  // Q is no answer; Y is.
  tmux.Press("q");
  tmux.Press("y");
  rows = Rows(WaitFor("file will look like:"));
  EXPECT_EQ(rows[3], path + std::string(39 - path.size(), ' ') + "(LORD's directory)");
  tmux.Press("Enter");

  WaitForExit();
  rows = Rows(WaitFor("announcing Gorsewald."));
  EXPECT_EQ(rows[4], "Now updating LORD's 3RDPARTY.DAT file...");
  EXPECT_EQ(rows[6], "Adding lines to the LOGNOW.TXT file announcing Gorsewald.");
  EXPECT_EQ(file("/rc"), "0\n");
  EXPECT_EQ(file("/after"), file("/before"));
  EXPECT_EQ(file("/work/VORNIK.DAT"),
            path + "\r\nC:\\DOORS\\GORSWALD\\\r\nPine Hollow, BBS\r\nAnn Marie\r\nSmith\r\n");
  EXPECT_EQ(file("/lord/3RDPARTY.DAT"),
            "C:\\DOORS\\GORSWALD\\GORSWALD.EXE /CPC:\\DOORS\\GORSWALD /N*\r\n"
            "`9G`7orsewald `1v`91`1.1`901\r\n");
  EXPECT_EQ(file("/lord/LOGNOW.TXT"),
            "`5  From the forest, you can hear the deer calling your name...\r\n"
            "`5  Are you good enough?  `7Try `9Gorsewald v1.01!!!\r\n");
}

// Reads from fd until what was read holds `text`; false when limitSeconds pass first.
bool ReadUntil(int fd, const std::string& text, std::string* got) {
  return PollUntil(
      [&] {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
          got->append(buffer, static_cast<size_t>(n));
        }
        return got->find(text) != std::string::npos;
      },
      kLimitSeconds);
}

// The screen goes to a reader that goes away while the installer waits for the last answer:
// the next flush, made with the terminal in key mode, meets a broken pipe.
TEST_F(GorsinstTmuxTest, ABrokenScreenPipeRestoresTheTerminal) {
  const std::string fifo = root() + "/screen";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Close-on-exec, so that the tmux server does not hold the fifo open as a second reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  StartGorsinst(" > ../screen");
  for (const std::string& answer :
       {DosForm(lord()), std::string("c:\\gw"), std::string("B"), std::string("F")}) {
    tmux.Answer(answer);
  }
  std::string screen;
  const bool asked = ReadUntil(reader, "Sysop's last name", &screen);
  close(reader);
  ASSERT_TRUE(asked) << screen;
  tmux.Answer("L");
  WaitForExit();
  EXPECT_EQ(file("/rc"), "141\n");
  EXPECT_EQ(file("/after"), file("/before"));
  EXPECT_FALSE(PathExists(work() + "/VORNIK.DAT"));
}

TEST_F(GorsinstTmuxTest, InterruptWhileWaitingForAKeyRestoresTheTerminal) {
  StartGorsinst();
  AnswerAll();
  tmux.Press("C-c");
  WaitForExit();
  EXPECT_EQ(file("/rc"), "130\n");
  EXPECT_EQ(file("/after"), file("/before"));
  EXPECT_FALSE(PathExists(work() + "/VORNIK.DAT"));
}

}  // namespace
