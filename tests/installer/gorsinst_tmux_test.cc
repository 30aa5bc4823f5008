// The real program in a real terminal: a detached tmux session of 80x25, typed at with
// send-keys and read back with capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/installer/test_files.h"

namespace {

// Runs a program without a shell and gives what it wrote on its standard output.
std::string RunProgram(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

std::vector<std::string> Rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  rows.resize(25);
  return rows;
}

// One tmux server on a socket of its own, running gorsinst in dir. The shell around it
// notes the terminal's settings before and after, and then the exit code.
class TmuxSession {
 public:
  explicit TmuxSession(const std::string& dir) : dir_(dir) {
    static int sessions = 0;
    socket_ = "gorsinst-test-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
    // The trap keeps the shell alive when a Ctrl-C ends the program.
    const std::string script = "trap : INT; stty -g > ../before; '" GORSINST_BINARY
                               "'; echo $? > ../rc.tmp; stty -g > ../after; "
                               "mv ../rc.tmp ../rc; exec sleep 600";
    Tmux({"new-session", "-d", "-x", "80", "-y", "25", "-c", dir_, script});
  }
  ~TmuxSession() { Tmux({"kill-server"}); }

  std::string Screen() { return Tmux({"capture-pane", "-p"}); }
  std::string ColouredScreen() { return Tmux({"capture-pane", "-p", "-e"}); }
  void Type(const std::string& text) { Tmux({"send-keys", "-l", text}); }
  void Press(const std::string& key) { Tmux({"send-keys", key}); }
  void Answer(const std::string& text) {
    Type(text);
    Press("Enter");
  }

  // Polls until the condition holds; gives the last screen either way.
  std::string WaitUntil(const std::function<bool(const std::string&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string screen = Screen();
    while (!done(screen) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      screen = Screen();
    }
    EXPECT_TRUE(done(screen)) << screen;
    return screen;
  }
  std::string WaitFor(const std::string& text) {
    return WaitUntil(
        [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
  }
  void WaitForExit() {
    WaitUntil([&](const std::string&) { return PathExists(dir_ + "/../rc"); });
  }

 private:
  std::string Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"env", "-u", "TMUX", "tmux", "-L", socket_, "-f", "/dev/null"});
    return RunProgram(args);
  }

  std::string dir_;
  std::string socket_;
};

class GorsinstTmuxTest : public ::testing::Test {
 protected:
  GorsinstTmuxTest() {
    mkdir(lord().c_str(), 0755);
    mkdir(work().c_str(), 0755);
  }
  std::string lord() const { return tmp_.path() + "/lord"; }
  std::string work() const { return tmp_.path() + "/work"; }
  std::string file(const std::string& name) const { return ReadFileBytes(tmp_.path() + name); }

  // Types the five answers and waits for the first key prompt.
  void AnswerAll(TmuxSession& tmux) {
    tmux.WaitFor("Enter LORD's main directory");
    tmux.Answer(DosForm(lord()));
    tmux.WaitFor("IGM's main directory");
    for (const char* answer : {"c:\\doors\\gorswald", "Pine Hollow, BBS", "Ann Marie"}) {
      tmux.Answer(answer);
    }
    tmux.Answer("Smith");
    tmux.WaitFor("hit a key...");
  }

 private:
  TempDir tmp_;
};

TEST_F(GorsinstTmuxTest, InstallsThroughTheTerminal) {
  TmuxSession tmux(work());
  std::vector<std::string> rows = Rows(tmux.WaitFor("Enter LORD's main directory"));
  EXPECT_EQ(rows[5], "Enter LORD's main directory (C:\\LORD\\)  --  \\ not needed");
  EXPECT_EQ(rows[6], ":");

  tmux.Answer(DosForm(lord()));
  tmux.WaitFor("IGM's main directory");
  rows = Rows(tmux.ColouredScreen());
  EXPECT_EQ(rows[6], ": \x1b[94m" + DosForm(lord()));

  for (const char* answer : {"c:\\doors\\gorswald", "Pine Hollow, BBS", "Ann Marie"}) {
    tmux.Answer(answer);
  }
  tmux.Answer("Smith");
  tmux.WaitFor("hit a key...");
  tmux.Press("x");

  const std::string path = Upper(DosForm(lord())) + "\\";
  rows = Rows(tmux.WaitFor("Are these OK?"));
  const std::vector<std::string> confirmation = {
      "LORD's directory:    " + path, "IGM's directory:     C:\\DOORS\\GORSWALD\\",
      "BBS Name:            Pine Hollow, BBS", "Sysop's first name:  Ann Marie",
      "Sysop's last name:   Smith"};
  EXPECT_EQ(std::vector<std::string>(rows.begin() + 4, rows.begin() + 9), confirmation);
  EXPECT_EQ(rows[10], "Are these OK?  Y/N");
  EXPECT_EQ(Rows(tmux.ColouredScreen())[5],
            "\x1b[37mIGM's directory:     \x1b[94mC:\\DOORS\\GORSWALD\\");

  // Q is no answer; Y is.
  tmux.Press("q");
  tmux.Press("y");
  rows = Rows(tmux.WaitFor("file will look like:"));
  EXPECT_EQ(rows[3], path + std::string(39 - path.size(), ' ') + "(LORD's directory)");
  tmux.Press("Enter");

  tmux.WaitForExit();
  rows = Rows(tmux.WaitFor("announcing Gorsewald."));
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

TEST_F(GorsinstTmuxTest, InterruptWhileWaitingForAKeyRestoresTheTerminal) {
  TmuxSession tmux(work());
  AnswerAll(tmux);
  tmux.Press("C-c");
  tmux.WaitForExit();
  EXPECT_EQ(file("/rc"), "130\n");
  EXPECT_EQ(file("/after"), file("/before"));
  EXPECT_FALSE(PathExists(work() + "/VORNIK.DAT"));
}

}  // namespace
