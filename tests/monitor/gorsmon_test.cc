// ctest label: terminal
// gorsmon: its arguments, its list of nodes, and the real program on a tmux pane watching a
// real door.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/gorsmon_args.h"
#include "monitor/live_view.h"
#include "monitor/node_connection.h"
#include "monitor/node_list.h"
#include "platform/watch_server.h"
#include "tests/support/door_over_socket.h"
#include "tests/support/poll_until.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"
#include "tests/support/video_rows.h"

namespace {

// A row with an error is checked for that text alone, so its other fields are only fillers.
struct ArgsCase {
  const char* name;
  std::vector<std::string> args;
  std::string moduleDir;
  int node;
  bool help;
  bool version;
  std::string error;
};
// GoogleTest finds this overload through the argument's namespace and prints the case's name in a
// failure instead of the struct's raw bytes.
void PrintTo(const ArgsCase& c, std::ostream* out) { *out << c.name; }

class MonitorArgsTest : public ::testing::TestWithParam<ArgsCase> {};

TEST_P(MonitorArgsTest, Parses) {
  const ArgsCase& c = GetParam();
  const MonitorArgs args = ParseMonitorArgs(c.args);
  EXPECT_EQ(args.error, c.error);
  if (!c.error.empty()) return;
  EXPECT_EQ(args.moduleDir, c.moduleDir);
  EXPECT_EQ(args.node, c.node);
  EXPECT_EQ(args.help, c.help);
  EXPECT_EQ(args.version, c.version);
}

// A node of -1 stands for no node given and "." for no directory given. Options and the node may
// come in either order.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorArgsTest,
    ::testing::Values(
        ArgsCase{"Nothing", {}, ".", -1, false, false, ""},
        ArgsCase{"Node", {"3"}, ".", 3, false, false, ""},
        ArgsCase{"DirAndNode",
                 {"--dir", "/srv/bbs/gorswald", "12"},
                 "/srv/bbs/gorswald",
                 12,
                 false,
                 false,
                 ""},
        ArgsCase{"DirWithEquals", {"--dir=/srv/g"}, "/srv/g", -1, false, false, ""},
        ArgsCase{"NodeBeforeDir", {"2", "-d", "/g"}, "/g", 2, false, false, ""},
        ArgsCase{"Help", {"--help"}, ".", -1, true, false, ""},
        ArgsCase{"Version", {"--version"}, ".", -1, false, true, ""},
        ArgsCase{"UnknownOption", {"--spy"}, "", 0, false, false, "unknown option --spy"},
        ArgsCase{"DirWithoutValue", {"--dir"}, "", 0, false, false, "--dir needs a directory"},
        ArgsCase{"EmptyDir", {"--dir", ""}, "", 0, false, false, "an empty directory"},
        ArgsCase{"TwoNodes", {"1", "2"}, "", 0, false, false, "one node at a time"},
        ArgsCase{"NotANumber", {"one"}, "", 0, false, false, "not a node number: one"},
        ArgsCase{"TooHigh", {"1000"}, "", 0, false, false, "not a node number: 1000"}),
    [](const ::testing::TestParamInfo<ArgsCase>& info) { return info.param.name; });

TEST(NodeTableTest, OneLinePerNodeWithItsIdleTime) {
  std::vector<ActiveNode> nodes(4);
  nodes[0].status = {1, 45, "FOSSIL", 1000, "Bob"};
  nodes[1].status = {12, -3, "local", 1000 - 3725, "A name longer than twenty"};
  nodes[2] = {{14, 30, "relay", 1000, "Ann"}, true};
  nodes[3].status.node = 15;  // full before it had said who is on it
  nodes[3].watchersFull = true;
  EXPECT_EQ(NodeTable(nodes, 1065),
            "Node  Player                Minutes left  Session  Idle\n"
            "   1  Bob                             45  FOSSIL   1:05\n"
            "  12  A name longer than t            -3  local    1:03:10\n"
            "  14  Ann                             30  relay    1:05  watchers full\n"
            "  15  watchers full\n");
}

// The cases sit on both sides of each rollover: hours appear only from 3600 seconds on, and a
// negative time, as from a clock set back, shows as 0:00.
TEST(NodeTableTest, IdleTimes) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0:00"}, {59, "0:59"}, {60, "1:00"}, {3599, "59:59"}, {3600, "1:00:00"}, {-5, "0:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(IdleText(seconds), text) << seconds;
}

TEST(GorsmonProgram, HelpAndVersion) {
  ProgramRun help = RunProgram({GORSMON_BINARY, "--help"}, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, MonitorUsage());
  ProgramRun version = RunProgram({GORSMON_BINARY, "--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "gorsmon " GORS_VERSION "\n");
}

// The first run's output includes what went to standard error. The second throws standard error
// away in the shell, so the empty result proves that nothing was written to standard output.
TEST(GorsmonProgram, UnknownOptionGivesTheUsageOnErrorsAndStatusTwo) {
  ProgramRun both = RunProgram({GORSMON_BINARY, "--spy"}, "");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.output, "gorsmon: unknown option --spy\n" + MonitorUsage());
  ProgramRun out = RunProgram({"sh", "-c", std::string(GORSMON_BINARY) + " --spy 2>/dev/null"}, "");
  EXPECT_EQ(out.status, 2);
  EXPECT_EQ(out.output, "");
}

// A module directory gorsmon cannot look in is an error with the reason, in both modes.
struct MissingDir {
  const char* name;
  // Gets the test's scratch directory, so that a case can create what it needs there before it
  // returns the path.
  std::function<std::string(const std::string& scratch)> make;  // the --dir given
  std::string reason;
};
void PrintTo(const MissingDir& c, std::ostream* out) { *out << c.name; }

class GorsmonMissingDir : public ::testing::TestWithParam<MissingDir> {};

TEST_P(GorsmonMissingDir, IsAnErrorWithTheReason) {
  TempDir scratch;
  const std::string dir = GetParam().make(scratch.path());
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{GORSMON_BINARY, "--dir", dir},
        std::vector<std::string>{GORSMON_BINARY, "--dir", dir, "1"}}) {
    ProgramRun run = RunProgram(argv, "");
    // The argument count in a failure tells the mode: 3 is the list of nodes, 4 the watching of
    // node 1.
    EXPECT_EQ(run.status, 1) << argv.size();
    EXPECT_EQ(run.output, "gorsmon: " + dir + ": " + GetParam().reason + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dirs, GorsmonMissingDir,
    ::testing::Values(MissingDir{"NoSuchDir", [](const std::string&) { return "/no/such/dir"; },
                                 "No such file or directory"},
                      MissingDir{"AFile",
                                 [](const std::string& scratch) {
                                   WriteFileBytes(scratch + "/VORNIK.DAT", "");
                                   return scratch + "/VORNIK.DAT";
                                 },
                                 "not a directory"}),
    [](const ::testing::TestParamInfo<MissingDir>& info) { return info.param.name; });

// Starts with the colon because the tests put the refused path right before it.
const std::string kRefusedAdvice = ": Permission denied; run gorsmon as the door's user or root\n";

// gorsmon run as a user that `path` refuses: as root, the user nobody, with the directories
// above the path opened for its search (root passes every permission); otherwise this user,
// with the path's mode 000 for the run. The path's mode is put back after.
void RunRefused(const std::vector<std::string>& argv, const std::string& path,
                const std::vector<std::string>& dirsAbove, ProgramRun* run) {
  // The result goes out through `run` because ASSERT_ and GTEST_SKIP need a function that returns
  // void. They leave this function only, so a caller has to look at IsSkipped() itself.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0) << path;
  RunOptions options;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "as root this needs the user nobody, to be refused";
    // Others may now pass through the parents, so the refusal comes from `path` itself and the
    // message names it.
    for (const std::string& dir : dirsAbove) ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << dir;
    options.uid = static_cast<int>(nobody->pw_uid);
    options.gid = static_cast<int>(nobody->pw_gid);
  } else {
    // Without root's privileges even the owner is held to the mode bits, so mode 0 refuses this
    // user too.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
  }
  *run = RunProgram(argv, options);
  // The mask keeps the permission, set-id and sticky bits and drops the file type, which st_mode
  // holds as well.
  chmod(path.c_str(), before.st_mode & 07777);
}

// The door's NODES folder made as the door makes it, mode 0700, that this user may not read.
TEST(GorsmonProgram, NodesFolderItMayNotReadIsAnErrorWithTheReason) {
  TempDir scratch;
  const std::string module = scratch.path() + "/GORSWALD";
  const std::string nodes = module + "/NODES";
  // The module's folder is open to everyone, so NODES is the first thing refused and must be the
  // path in the message.
  ASSERT_EQ(mkdir(module.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(nodes.c_str(), 0700), 0);
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{GORSMON_BINARY, "--dir", module},
        std::vector<std::string>{GORSMON_BINARY, "--dir", module, "1"}}) {
    ProgramRun run;
    RunRefused(argv, nodes, {scratch.path()}, &run);
    // Without this return a skipped run would go on to be checked with its result never filled in.
    if (IsSkipped()) return;
    EXPECT_EQ(run.status, 1) << argv.size();
    EXPECT_EQ(run.output, "gorsmon: " + nodes + kRefusedAdvice);
  }
}

// A folder without NODES counts as one with no active node. Listing nothing is a success with
// status 0, but asking for a node that is not active fails with status 1.
TEST(GorsmonProgram, NoActiveNodes) {
  TempDir dir;
  ProgramRun list = RunProgram({GORSMON_BINARY, "--dir", dir.path()}, "");
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.output, "No node is active in " + dir.path() + "/NODES\n");
  ProgramRun node = RunProgram({GORSMON_BINARY, "7"}, "", dir.path());
  EXPECT_EQ(node.status, 1);
  // Only the start of the message is compared; how the folder is spelled after it is left open.
  EXPECT_EQ(node.output.find("gorsmon: node 7 is not active in "), 0u) << node.output;
}

// The node list of a real door's FOSSIL session, its socket refused or its link the relay's.
class GorsmonListing : public DoorOverSocket {
 protected:
  // Only the sample is made here. Each test starts the door itself, so that it can first set the
  // environment the door will inherit.
  void SetUp() override { MakeSample(); }
  void TearDown() override {
    // The variable belongs to the whole test process and would otherwise reach the doors of later
    // tests. `caller` is empty when a test stopped before its door was started.
    unsetenv("GORSWALD_LINK");
    if (caller) {
      caller->HangUp();
      EXPECT_EQ(caller->WaitExit(), 0);
    }
    DoorOverSocket::TearDown();
  }
  std::string NodesDir() const { return lord.igmDir + "/NODES"; }
};

// A node whose socket this user may not open is named, not left out as inactive.
TEST_F(GorsmonListing, NodeItMayNotOpenIsNamedAsSuch) {
  StartDoor();
  ReachMainMenu();
  const std::string socket = NodesDir() + "/NODE1.SOCK";
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{GORSMON_BINARY, "--dir", lord.igmDir},
        std::vector<std::string>{GORSMON_BINARY, "--dir", lord.igmDir, "1"}}) {
    ProgramRun run;
    // All three directories above are opened, which leaves the socket as the one thing that
    // refuses. Connecting to a Unix socket on Linux takes write permission on it, so mode 0 is
    // enough for a user who is not root.
    RunRefused(argv, socket, {root, lord.igmDir, NodesDir()}, &run);
    if (IsSkipped()) return;
    EXPECT_EQ(run.status, 1) << argv.size();
    EXPECT_EQ(run.output, "gorsmon: node 1: " + socket + kRefusedAdvice);
  }
}

// Every watcher place taken (the door takes 8): the node is listed as active, and each
// monitor more, even many at once, is told why it may not watch.
TEST_F(GorsmonListing, NodeWithItsWatcherPlacesFullIsListedAndEachMonitorMoreIsTold) {
  StartDoor();
  ReachMainMenu();
  std::vector<std::unique_ptr<NodeConnection>> watching;
  for (size_t i = 0; i < WatchServer::kWatcherLimit; ++i) {
    watching.push_back(std::make_unique<NodeConnection>());
    ASSERT_TRUE(watching.back()->Open(NodesDir(), 1));
    ASSERT_TRUE(watching.back()->AwaitFirstScreen(5000));
    ASSERT_TRUE(watching.back()->screen().HasScreen()) << i;
  }
  ProgramRun list = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir}, "");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("   1  Bob "), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("  FOSSIL   0:"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("  watchers full\n"), std::string::npos) << list.output;
  ProgramRun one = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir, "1"}, "");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.output,
            "gorsmon: node 1: watchers full: 8 monitors watch it; try again when one leaves\n");

  std::vector<NodeConnection> more(32);
  for (NodeConnection& extra : more) ASSERT_TRUE(extra.Open(NodesDir(), 1));
  for (NodeConnection& extra : more) {
    EXPECT_TRUE(extra.AwaitFirstScreen(5000));
    EXPECT_EQ(extra.screen().hangUp(), watch::HangUp::kWatchersFull);
  }

  watching.pop_back();  // a monitor leaves: there is room again
  EXPECT_TRUE(PollUntil(
      [&] {
        const ProgramRun again = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir}, "");
        return again.status == 0 && again.output.find("   1  Bob ") != std::string::npos &&
               again.output.find("watchers full") == std::string::npos;
      },
      10));
}

// The session kind the list shows: the drop file's FOSSIL, or the relay's link when
// gorsbridge started the door (GORSWALD_LINK=relay), whatever the drop file says.
struct LinkCase {
  const char* name;
  // With null the variable is left as it is, and the kind comes from the drop file.
  const char* link;  // GORSWALD_LINK, or null
  std::string kind;
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds just the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class GorsmonSessionKind : public GorsmonListing, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(GorsmonSessionKind, IsListed) {
  // This has to come before StartDoor: a process gets its environment when it starts, and a later
  // change here would not reach it.
  if (GetParam().link != nullptr) setenv("GORSWALD_LINK", GetParam().link, 1);
  StartDoor();
  ReachMainMenu();
  ProgramRun list = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir}, "");
  EXPECT_EQ(list.status, 0);
  std::ostringstream kind;
  // Rebuilds the row's end with the kind padded to its column of 7, then the start of the idle
  // time. The seconds are left out, as they depend on how long the door took.
  kind << "  " << std::left << std::setw(7) << GetParam().kind << "  0:";
  EXPECT_NE(list.output.find("   1  Bob "), std::string::npos) << list.output;
  EXPECT_NE(list.output.find(kind.str()), std::string::npos) << list.output;
}

INSTANTIATE_TEST_SUITE_P(Links, GorsmonSessionKind,
                         ::testing::Values(LinkCase{"Fossil", nullptr, "FOSSIL"},
                                           LinkCase{"Relay", "relay", "relay"}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                           return info.param.name;
                         });

// Rows of a pane capture.
std::vector<std::string> PaneRows(const std::string& pane) {
  std::vector<std::string> rows;
  std::istringstream lines(pane);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  return rows;
}

// The minutes the status row shows ("TimeLeft: 45"), or -1 when it shows none.
int ShownMinutes(const std::string& screen) {
  const std::string label = "TimeLeft: ";
  const size_t at = screen.find(label);
  if (at == std::string::npos) return -1;
  // atoi stops at the first character that is not a digit, so the rest of the screen may follow
  // the number.
  return std::atoi(screen.c_str() + at + label.size());
}

// The door runs on the real clock: its minutes are one less once the clock's minute turns.
bool ShowsMinutes(const std::string& screen, int full) {
  const int shown = ShownMinutes(screen);
  return shown == full || shown == full - 1;
}

// Rows are compared without trailing blanks because a capture can leave them out, while a row of
// video memory has its full width.
std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// gorsmon on a tmux pane, watching the real door of a FOSSIL session.
class GorsmonOnAPane : public DoorOverSocket {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test here has to check for tmux
    // again.
    if (!OnPath("tmux")) GTEST_SKIP() << "tmux is not installed (./test installs it)";
    DoorOverSocket::SetUp();
    ReachMainMenu();
  }

  static bool OnPath(const std::string& program) {
    // `command -v` is built into the shell, so it needs sh; its status is 0 when the program is
    // found.
    return RunProgram({"sh", "-c", "command -v " + program}, "").status == 0;
  }

  // A key, then its screen until the door has been quiet for a moment: it waits for the
  // next key by then.
  void QuickPress(const std::string& key, const std::string& awaited) {
    caller->received.clear();
    caller->Send(key);
    ASSERT_TRUE(caller->ReadUntil(awaited)) << "after " << key << ": " << caller->received;
    caller->ReadUntil("\x01 nothing the door sends", 0.03);
  }

  std::string Gorsmon(const std::string& arguments) const {
    // The shell writes gorsmon's exit status on the pane, where the tests wait for it. The sleep
    // then keeps the pane open, as it could close with its last program and take the text away
    // before the capture.
    return "env LC_ALL=C.UTF-8 " + std::string(GORSMON_BINARY) + " --dir " + lord.igmDir + " " +
           arguments + "; echo gorsmon-exit=$?; exec sleep 600";
  }

  TmuxScreen pane;
};

TEST_F(GorsmonOnAPane, ListsTheActiveNode) {
  ASSERT_TRUE(pane.Start(Gorsmon(""), 80, 10));
  ASSERT_TRUE(pane.WaitForText("gorsmon-exit=0")) << pane.Capture();
  // One capture serves both checks below, so the minute cannot turn between them.
  const std::string shown = pane.Capture();
  // 45 minutes, or 44 once the clock's minute has turned.
  auto listed = [&](int minutes) {
    return shown.find(
               "Node  Player                Minutes left  Session  Idle\n"
               "   1  Bob                             " +
               std::to_string(minutes) + "  FOSSIL   0:") != std::string::npos;
  };
  EXPECT_TRUE(listed(45) || listed(44)) << shown;
}

TEST_F(GorsmonOnAPane, ShowsTheNodeLiveAndItsF1GivesFiveMinutes) {
  ASSERT_TRUE(pane.Start(Gorsmon("1"), 80, 26));
  ASSERT_TRUE(pane.WaitForText("Q or Esc: leave")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor([](const std::string& shown) { return ShowsMinutes(shown, 45); }))
      << pane.Capture();

  // Every row of plain text the door's screen holds stands on the pane as it is.
  NodeConnection door;
  ASSERT_TRUE(door.Open(lord.igmDir + "/NODES", 1));
  ASSERT_TRUE(door.ReceiveUntil([&] { return door.screen().HasScreen(); }, 5000));
  const std::vector<std::string> rows = PaneRows(pane.Capture());
  ASSERT_GE(rows.size(), 26u);
  int compared = 0;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = RowText(door.screen().video(), row);
    if (text.find_first_of("\x01\x02\x03\x04\x05\x06\x07\x08") != std::string::npos) continue;
    if (std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; })) continue;
    EXPECT_EQ(TrimmedRight(rows[row - 1]), TrimmedRight(text)) << "row " << row;
    ++compared;
  }
  EXPECT_GT(compared, 10);
  EXPECT_EQ(TrimmedRight(rows[25]), TrimmedRight(MonitorLastLine(1)));

  const int before = ShownMinutes(pane.Capture());
  ASSERT_TRUE(pane.Press("F1"));
  ASSERT_TRUE(pane.WaitFor([&](const std::string& shown) {
    return ShowsMinutes(shown, before + 5);
  })) << pane.Capture();

  Press("g", "Hunting Menu");  // the caller moves on; the pane follows
  ASSERT_TRUE(pane.WaitForText("Hunting Menu")) << pane.Capture();

  ASSERT_TRUE(pane.Type("q"));
  ASSERT_TRUE(pane.WaitForText("gorsmon-exit=0")) << pane.Capture();
  // Leaving changed nothing: the caller plays on with the minutes the sysop gave.
  ASSERT_TRUE(caller->ReadUntil("Choice"));
  Press("q", "uit (bum!)");
  ASSERT_TRUE(door.ReceiveUntil(
      [&] { return ShowsMinutes(RowText(door.screen().video(), 25), before + 5); }, 5000));
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_TRUE(pane.WaitForText("gorsmon-exit=0"));
}

// Stopped for a while (Ctrl-Z, SIGSTOP) while the caller plays on, the monitor falls behind
// and the door hangs up on it; continued, it says so, reconnects and follows the session.
TEST_F(GorsmonOnAPane, StoppedAWhileItIsToldItFellBehindAndWatchesOn) {
  const std::string pidFile = root + "/gorsmon.pid";
  ASSERT_TRUE(pane.Start("sh -c 'echo $$ > " + pidFile + "; exec env LC_ALL=C.UTF-8 " +
                             GORSMON_BINARY + " --dir " + lord.igmDir +
                             " 1'; echo gorsmon-exit=$?; exec sleep 600",
                         80, 26));
  ASSERT_TRUE(pane.WaitForText("Q or Esc: leave")) << pane.Capture();
  const pid_t gorsmon = std::atoi(ReadFileBytes(pidFile).c_str());
  ASSERT_GT(gorsmon, 0);
  ASSERT_EQ(kill(gorsmon, SIGSTOP), 0);
  // Menus that change the screen each time, far more than the monitor's place holds.
  for (int round = 0; round < 40; ++round) {
    QuickPress("g", "Choice");
    QuickPress("q", "\x1b[21;29H");
  }
  ASSERT_EQ(kill(gorsmon, SIGCONT), 0);
  ASSERT_TRUE(
      pane.WaitForText(" Node 1 | this monitor fell behind; reconnected: the session goes on"))
      << pane.Capture();
  Press("g", "Hunting Menu");  // it follows the caller again
  ASSERT_TRUE(pane.WaitForText("Hunting Menu")) << pane.Capture();
  ASSERT_TRUE(pane.WaitForText("Q or Esc: leave", 15)) << pane.Capture();  // the keys again
  ASSERT_TRUE(pane.Type("q"));
  ASSERT_TRUE(pane.WaitForText("gorsmon-exit=0")) << pane.Capture();
}

TEST_F(GorsmonOnAPane, TellsWhenTheSessionEnds) {
  ASSERT_TRUE(pane.Start(Gorsmon("1"), 80, 26));
  // The caller may hang up only once gorsmon is watching. Were the session over sooner, gorsmon
  // would find the node inactive and exit with 1.
  ASSERT_TRUE(pane.WaitForText("Q or Esc: leave")) << pane.Capture();
  caller->HangUp();
  EXPECT_EQ(caller->WaitExit(), 0);
  // The end of a session is no error for the watcher: the message is followed directly by status
  // 0.
  ASSERT_TRUE(pane.WaitForText("gorsmon: the session on node 1 has ended\ngorsmon-exit=0"))
      << pane.Capture();
}

}  // namespace
