// ctest label: terminal
// gorsmon against sockets that are not the door's: planted by another user of the host
// (gorswald-test, made by the test when it runs as root), or of the door's user but with
// text a terminal would act on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "monitor/node_list.h"
#include "platform/watch_protocol.h"
#include "tests/support/door_over_socket.h"
#include "tests/support/other_user.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

constexpr const char* kOther = kOtherUserName;
const std::string kTitleSet = "\x1b]2;PWNED\x07";
const std::string kClipboardWrite = "\x1b]52;c;cm0gLXJmIH4=\x07";

// A program listening at `path` as a door would, in a child process that is `user`'s when
// one is given: it sends `frames` to each connection and reports on a pipe each connection
// ('c') and each byte sent to it ('k').
class Listener {
 public:
  Listener(const std::string& path, const std::string& frames, const passwd* user = nullptr) {
    const int uid = user != nullptr ? static_cast<int>(user->pw_uid) : -1;
    const int gid = user != nullptr ? static_cast<int>(user->pw_gid) : -1;
    int report[2];
    if (pipe(report) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(report[0]);
      Serve(path, frames, uid, gid, report[1]);
    }
    close(report[1]);
    report_ = report[0];
    ready_ = Await('r');
  }
  ~Listener() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (report_ >= 0) close(report_);
  }
  bool ready() const { return ready_; }
  int Connections() {
    Collect();
    return connections_;
  }
  int BytesSent() {
    Collect();
    return bytes_;
  }

 private:
  [[noreturn]] static void Serve(const std::string& path, const std::string& frames, int uid,
                                 int gid, int report) {
    if (uid >= 0 && (setgid(static_cast<gid_t>(gid)) != 0 || setuid(static_cast<uid_t>(uid)) != 0))
      _exit(1);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    umask(0077);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(fd, 8) != 0)
      _exit(1);
    if (write(report, "r", 1) != 1) _exit(1);
    for (;;) {
      const int peer = accept(fd, nullptr, nullptr);
      if (peer < 0) continue;
      if (write(report, "c", 1) != 1) _exit(1);
      // A gorsmon that refuses the listener may close before the frames go: serve the next.
      char byte = 0;
      if (send(peer, frames.data(), frames.size(), MSG_NOSIGNAL) >= 0)
        while (read(peer, &byte, 1) == 1)
          if (write(report, "k", 1) != 1) _exit(1);
      close(peer);
    }
  }
  bool Await(char what) {
    pollfd ready{report_, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, 5000) == 1 && read(report_, &byte, 1) == 1 && byte == what;
  }
  void Collect() {
    pollfd ready{report_, POLLIN, 0};
    char bytes[64];
    while (poll(&ready, 1, 0) == 1) {
      const ssize_t count = read(report_, bytes, sizeof bytes);
      if (count <= 0) break;
      for (ssize_t i = 0; i < count; ++i) {
        connections_ += bytes[i] == 'c';
        bytes_ += bytes[i] == 'k';
      }
    }
  }

  pid_t child_ = -1;
  int report_ = -1;
  bool ready_ = false;
  int connections_ = 0;
  int bytes_ = 0;
};

// A door's frames, its name, kind and screen full of what a terminal would act on.
std::string HostileFrames(int node) {
  WatchStatus status;
  status.node = static_cast<int16_t>(node);
  status.timeLeft = 30;
  status.kind = "\x1b[2J";
  status.idleSince = static_cast<int64_t>(std::time(nullptr));
  status.name = kTitleSet + "Eve" + kClipboardWrite;
  VideoMemory screen;
  screen.PutText(1, 1, "Hostile screen " + kTitleSet, 0x07);
  screen.PutText(2, 1,
                 kClipboardWrite +
                     "\x9b"
                     "2J\x1b[31m\x07\x08\x7f",
                 0x07);
  return StatusFrame(status) + ScreenFrame(nullptr, screen);
}

struct ShownCase {
  std::string text;
  size_t width;
  std::string shown;
};

TEST(ShownTextTest, EscapesEveryByteATerminalCouldActOnAndNeverCutsAnEscape) {
  const ShownCase cases[] = {
      {"Bob the Hunter", 20, "Bob the Hunter"},
      {"A name longer than twenty", 20, "A name longer than t"},
      {kTitleSet + "Eve", 20, "\\x1B]2;PWNED\\x07Eve"},
      {"\x9b"
       "2J",
       20, "\\x9B2J"},                 // CSI in one byte on an 8-bit terminal
      {"\xc2\x9b", 20, "\\xC2\\x9B"},  // and as UTF-8
      {"back\\slash", 20, "back\\x5Cslash"},
      {"\x7f\x08\x0d", 20, "\\x7F\\x08\\x0D"},
      {"ab\x1b", 5, "ab"},  // no room for the whole escape
      {"\x1b[2J", 7, "\\x1B[2J"},
  };
  for (const ShownCase& c : cases) EXPECT_EQ(ShownText(c.text, c.width), c.shown) << c.shown;
}

bool HasControlBytes(const std::string& text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') ||
        static_cast<unsigned char>(c) >= 0x7f)
      return true;
  return false;
}

// A socket of the door's own user (ours), in the door's own folder, with hostile text.
class GorsmonAgainstHostileText : public ::testing::Test {
 protected:
  void SetUp() override {
    nodes = module.path() + "/NODES";
    ASSERT_EQ(mkdir(nodes.c_str(), 0700), 0);
  }
  TempDir module;
  std::string nodes;
};

TEST_F(GorsmonAgainstHostileText, NameAndKindAreListedEscaped) {
  Listener door(nodes + "/NODE7.SOCK", HostileFrames(7));
  ASSERT_TRUE(door.ready());
  ProgramRun list = RunProgram({GORSMON_BINARY, "--dir", module.path()}, "");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("   7  \\x1B]2;PWNED\\x07Eve             30  \\x1B[2J  0:0"),
            std::string::npos)
      << list.output;
  EXPECT_FALSE(HasControlBytes(list.output)) << list.output;
  EXPECT_EQ(door.Connections(), 1);
}

// On a real terminal, in the list and in the live view: nothing of the text acts on it (the
// pane's title stays), and the view shows the screen's plain characters.
TEST_F(GorsmonAgainstHostileText, ReachesNoTerminalInTheListOrTheLiveView) {
  if (RunProgram({"sh", "-c", "command -v tmux"}, "").status != 0)
    GTEST_SKIP() << "tmux is not installed (./test installs it)";
  Listener door(nodes + "/NODE7.SOCK", HostileFrames(7));
  ASSERT_TRUE(door.ready());
  TmuxScreen pane;
  const std::string gorsmon =
      "env LC_ALL=C.UTF-8 " + std::string(GORSMON_BINARY) + " --dir " + module.path();
  ASSERT_TRUE(
      pane.Start(gorsmon + "; " + gorsmon + " 7; echo gorsmon-exit=$?; exec sleep 600", 80, 26));
  ASSERT_TRUE(pane.WaitForText("Q or Esc: leave")) << pane.Capture();
  ASSERT_TRUE(pane.WaitForText("Hostile screen  ]2;PWNED")) << pane.Capture();
  EXPECT_EQ(pane.Query("#{pane_title}").find("PWNED"), std::string::npos);
  ASSERT_TRUE(pane.Press("F1"));
  ASSERT_TRUE(pane.Type("q"));
  ASSERT_TRUE(pane.WaitForText("gorsmon-exit=0")) << pane.Capture();
  EXPECT_EQ(pane.Query("#{pane_title}").find("PWNED"), std::string::npos);
  EXPECT_EQ(door.BytesSent(), 1);  // the sysop's F1, to the door's own socket
}

class GorsmonAgainstPlantedSockets;

// What another user may have planted, and what gorsmon says of it instead of watching it.
struct Planting {
  const char* name;
  bool door;  // the real door runs on node 1 beside it
  std::function<void(GorsmonAgainstPlantedSockets& test)> plant;  // a listener for node 5
  std::function<std::string(const std::string& module)> said;     // gorsmon's line
  int connections;  // gorsmon's, to ask the kernel who listens, each hung up at once
};
void PrintTo(const Planting& c, std::ostream* out) { *out << c.name; }

class GorsmonAgainstPlantedSockets : public DoorOverSocket,
                                     public ::testing::WithParamInterface<Planting> {
 public:
  using DoorOverSocket::lord;
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to plant a socket as another user";
    const int uid = OtherUserId();
    other = uid >= 0 ? getpwuid(static_cast<uid_t>(uid)) : nullptr;
    if (other == nullptr) GTEST_SKIP() << "useradd could not make the user " << kOther;
    MakeSample();
    for (const std::string& dir : {root, lord.igmDir}) ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  }
  void TearDown() override {
    planted.reset();
    if (caller) {
      caller->HangUp();
      EXPECT_EQ(caller->WaitExit(), 0);
    }
    DoorOverSocket::TearDown();
  }

  std::string Nodes() const { return lord.igmDir + "/NODES"; }
  std::string Planted() const { return Nodes() + "/NODE5.SOCK"; }
  void MakeNodes(mode_t mode, uid_t owner, gid_t group) {
    ASSERT_EQ(mkdir(Nodes().c_str(), 0700), 0);
    ASSERT_EQ(chown(Nodes().c_str(), owner, group), 0);
    ASSERT_EQ(chmod(Nodes().c_str(), mode), 0);
  }
  void PlantInside() {
    planted = std::make_unique<Listener>(Planted(), HostileFrames(5), other);
    ASSERT_TRUE(planted->ready());
  }
  // Made where the other user may write and moved into the door's own NODES.
  void PlantFromOutside(bool givenToRoot) {
    const std::string outside = root + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(chmod(outside.c_str(), 0777), 0);
    planted = std::make_unique<Listener>(outside + "/S", HostileFrames(5), other);
    ASSERT_TRUE(planted->ready());
    ASSERT_EQ(rename((outside + "/S").c_str(), Planted().c_str()), 0);
    if (givenToRoot) {
      ASSERT_EQ(lchown(Planted().c_str(), 0, 0), 0);
    }
  }

  const passwd* other = nullptr;
  std::unique_ptr<Listener> planted;
};

TEST_P(GorsmonAgainstPlantedSockets, AreNotWatchedAndSaidWhy) {
  if (GetParam().door) {
    StartDoor();
    ReachMainMenu();
  }
  GetParam().plant(*this);
  if (HasFatalFailure()) return;
  const std::string said = GetParam().said(lord.igmDir);
  RunOptions options;
  options.splitErrors = true;
  ProgramRun list = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir}, options);
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.errors, said);
  if (GetParam().door) {
    EXPECT_NE(list.output.find("   1  Bob "), std::string::npos) << list.output;
  } else {
    EXPECT_EQ(list.output, "");
  }
  ProgramRun node = RunProgram({GORSMON_BINARY, "--dir", lord.igmDir, "5"}, options);
  EXPECT_EQ(node.status, 1);
  EXPECT_EQ(node.errors, said);
  EXPECT_EQ(node.output, "");
  EXPECT_EQ(planted->Connections(), GetParam().connections);
  EXPECT_EQ(planted->BytesSent(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plantings, GorsmonAgainstPlantedSockets,
    ::testing::Values(
        Planting{"InAFolderOthersMayWriteTo", false,
                 [](GorsmonAgainstPlantedSockets& test) {
                   test.MakeNodes(0777, 0, 0);
                   test.PlantInside();
                 },
                 [](const std::string& module) {
                   return "gorsmon: " + module +
                          "/NODES: not watched: others may write to it (mode 0777; the door "
                          "makes it 0700)\n";
                 },
                 0},
        Planting{"InAFolderItsGroupMayWriteTo", false,
                 [](GorsmonAgainstPlantedSockets& test) {
                   test.MakeNodes(0770, 0, test.other->pw_gid);
                   test.PlantInside();
                 },
                 [](const std::string& module) {
                   return "gorsmon: " + module +
                          "/NODES: not watched: its group may write to it (mode 0770; the door "
                          "makes it 0700)\n";
                 },
                 0},
        Planting{"InTheOtherUsersFolderWhereOthersMayMakeIt", false,
                 [](GorsmonAgainstPlantedSockets& test) {
                   ASSERT_EQ(chmod(test.lord.igmDir.c_str(), 0777), 0);
                   test.MakeNodes(0700, test.other->pw_uid, test.other->pw_gid);
                   test.PlantInside();
                 },
                 [](const std::string& module) {
                   return "gorsmon: " + module + "/NODES: not watched: it is user " +
                          std::string(kOther) + "'s, in " + module +
                          " (user root's, mode 0777) where others may make it; run gorsmon as "
                          "the door's user\n";
                 },
                 0},
        Planting{"SocketOfAnotherUserBesideTheDoors", true,
                 [](GorsmonAgainstPlantedSockets& test) { test.PlantFromOutside(false); },
                 [](const std::string& module) {
                   return "gorsmon: node 5: " + module + "/NODES/NODE5.SOCK: skipped: user " +
                          std::string(kOther) + "'s socket, not the door's user root's\n";
                 },
                 0},
        Planting{"ListenerOfAnotherUserOnASocketOfTheDoorsUser", true,
                 [](GorsmonAgainstPlantedSockets& test) { test.PlantFromOutside(true); },
                 [](const std::string& module) {
                   return "gorsmon: node 5: " + module +
                          "/NODES/NODE5.SOCK: skipped: the program listening on it runs as "
                          "user " +
                          std::string(kOther) + ", not as the door's user root\n";
                 },
                 2}),
    [](const ::testing::TestParamInfo<Planting>& info) { return info.param.name; });

}  // namespace
