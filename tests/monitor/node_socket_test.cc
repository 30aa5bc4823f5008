// ctest label: processes
// The real door's node socket: where it is made, who may use it, what is left of it after
// each way the door ends, and that no watcher can hold the door up.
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
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "monitor/node_connection.h"
#include "platform/node_sockets.h"
#include "tests/support/door_over_socket.h"
#include "tests/support/video_rows.h"

namespace {

const std::string kEsc = "\x1b";
constexpr uint8_t kF4 = 62;

// A socket bound at `path`; listening when `listening`, else closed again at once, as a
// killed door leaves its socket behind.
int BindAt(const std::string& path, bool listening) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  std::strncpy(where.sun_path, path.c_str(), sizeof where.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return -1;
  if (listening) {
    listen(fd, 4);
    return fd;
  }
  close(fd);
  return 0;
}

// Reads until the door hangs up: true when it did within the time, with what it sent.
bool HungUpOn(int fd, std::string* received, int limitMs = 5000) {
  char chunk[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, limitMs) <= 0) return false;
    const ssize_t count = read(fd, chunk, sizeof chunk);
    if (count <= 0) return true;
    received->append(chunk, static_cast<size_t>(count));
  }
}

class NodeSocket : public DoorOverSocket {
 public:
  using DoorOverSocket::caller;
  using DoorOverSocket::lord;
  using DoorOverSocket::Press;
  using DoorOverSocket::Saved;

  void SetUp() override { MakeSample(); }

  std::string NodesDir() const { return lord.igmDir + "/NODES"; }
  std::string SocketPath() const { return NodesDir() + "/" + NodeSocketName(1); }

  // A watcher that got the door's first screen.
  void ExpectWatchable() {
    NodeConnection watcher;
    ASSERT_TRUE(watcher.Open(NodesDir(), 1)) << std::strerror(errno);
    EXPECT_TRUE(watcher.ReceiveUntil([&] { return watcher.screen().HasScreen(); }, 5000));
    EXPECT_NE(RowText(watcher.screen().video(), 25).find("TimeLeft:"), std::string::npos);
  }

  // A key, then its screen until the door has been quiet for a moment: it waits for the
  // next key by then.
  void QuickPress(const std::string& key, const std::string& awaited) {
    caller->received.clear();
    caller->Send(key);
    ASSERT_TRUE(caller->ReadUntil(awaited)) << "after " << key << ": " << caller->received;
    caller->ReadUntil("\x01 nothing the door sends", 0.03);
  }

  void HangUp() {
    caller->HangUp();
    EXPECT_EQ(caller->WaitExit(), 0);
  }

  void QuitFromMainMenu() {
    Press("q", "Really quit!?");
    Press("y", "Have Fun!  ;)");
    EXPECT_EQ(caller->WaitExit(), 0);
  }
};

TEST_F(NodeSocket, SocketLeftByAKilledDoorIsReplaced) {
  ASSERT_EQ(mkdir(NodesDir().c_str(), 0700), 0);
  ASSERT_EQ(BindAt(SocketPath(), false), 0);
  ASSERT_LT(ConnectUnix(SocketPath()), 0);
  ASSERT_EQ(errno, ECONNREFUSED);
  StartDoor();
  ReachMainMenu();
  ExpectWatchable();
  HangUp();
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
}

TEST_F(NodeSocket, SocketALiveProgramAnswersOnIsLeftAlone) {
  ASSERT_EQ(mkdir(NodesDir().c_str(), 0700), 0);
  const int other = BindAt(SocketPath(), true);
  ASSERT_GT(other, 0);
  StartDoor();
  ReachMainMenu();
  HangUp();
  // The path still leads to the program that was there: the door's own look at it, then ours.
  const int probe = ConnectUnix(SocketPath());
  EXPECT_GE(probe, 0);
  pollfd ready{other, POLLIN, 0};
  int reached = 0;
  while (poll(&ready, 1, 0) > 0) {
    const int fd = accept(other, nullptr, nullptr);
    if (fd < 0) break;
    close(fd);
    ++reached;
  }
  EXPECT_EQ(reached, 2);
  if (probe >= 0) close(probe);
  close(other);
}

// Folders the door must not publish in, nor keep its node's lock in: it ends at start-up,
// before anything of LORD's is read, saying why.
struct UnsafeFolder {
  const char* name;
  std::function<void(const std::string& nodes, const std::string& elsewhere)> make;
};
void PrintTo(const UnsafeFolder& folder, std::ostream* out) { *out << folder.name; }

class UnsafeNodesFolder : public NodeSocket, public ::testing::WithParamInterface<UnsafeFolder> {};

TEST_P(UnsafeNodesFolder, IsNotUsedAndTheDoorEndsAtStartUp) {
  const std::string elsewhere = root + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  GetParam().make(NodesDir(), elsewhere);
  const std::string drop = ReadTextFile(lord.lordDir + "/INFO.1");
  StartDoor();
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/" + NodeSocketName(1)));
  EXPECT_FALSE(std::filesystem::exists(elsewhere + "/NODE1.LCK"));
  struct stat info {};
  EXPECT_FALSE(lstat(SocketPath().c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
  EXPECT_NE(ReadTextFile(lord.lordDir + "/VORNIK.ERR")
                .find("Node 1's lock " + NodesDir() + "/NODE1.LCK cannot be taken ("),
            std::string::npos);
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/INFO.1"), drop);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UnsafeNodesFolder,
    ::testing::Values(UnsafeFolder{"SymbolicLink",
                                   [](const std::string& nodes, const std::string& elsewhere) {
                                     ASSERT_EQ(symlink(elsewhere.c_str(), nodes.c_str()), 0);
                                   }},
                      UnsafeFolder{"WorldWritable",
                                   [](const std::string& nodes, const std::string&) {
                                     ASSERT_EQ(mkdir(nodes.c_str(), 0700), 0);
                                     ASSERT_EQ(chmod(nodes.c_str(), 0777), 0);
                                   }},
                      UnsafeFolder{"GroupWritable",
                                   [](const std::string& nodes, const std::string&) {
                                     ASSERT_EQ(mkdir(nodes.c_str(), 0700), 0);
                                     ASSERT_EQ(chmod(nodes.c_str(), 0770), 0);
                                   }},
                      UnsafeFolder{"RegularFile",
                                   [](const std::string& nodes, const std::string&) {
                                     ASSERT_EQ(close(open(nodes.c_str(), O_CREAT | O_WRONLY, 0600)),
                                               0);
                                   }}),
    [](const ::testing::TestParamInfo<UnsafeFolder>& info) { return info.param.name; });

TEST_F(NodeSocket, FolderOfAnotherUserIsNotUsed) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root to give a folder away";
  ASSERT_EQ(mkdir(NodesDir().c_str(), 0700), 0);
  ASSERT_EQ(chown(NodesDir().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  StartDoor();
  // Nor is the node's lock kept there: the door ends at start-up.
  EXPECT_EQ(caller->WaitExit(), 0);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  EXPECT_NE(ReadTextFile(lord.lordDir + "/VORNIK.ERR").find("(owner nobody, mode 0700)"),
            std::string::npos);
}

// Another user reaches the socket (its modes opened up by hand) and is still refused: the
// door asks the kernel who connected.
TEST_F(NodeSocket, AnotherUserIsRefused) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root, to connect as another user (nobody) from a child";
  StartDoor();
  ReachMainMenu();
  for (const std::string& dir : {root, lord.igmDir, NodesDir()})
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0) << dir;
  ASSERT_EQ(chmod(SocketPath().c_str(), 0666), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(10);
    const int fd = ConnectUnix(SocketPath());
    if (fd < 0) _exit(11);  // could not even reach it: the test proves nothing
    std::string received;
    if (!HungUpOn(fd, &received)) _exit(12);
    _exit(received.empty() ? 0 : 13);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid, 11 connect, 12 not hung up on, 13 was sent";
  ExpectWatchable();  // its own user is still let in
  HangUp();
}

// Every way the door ends takes its socket with it.
struct DoorEnd {
  const char* name;
  std::function<void(NodeSocket&)> end;
};
void PrintTo(const DoorEnd& end, std::ostream* out) { *out << end.name; }

class SocketAtTheEnd : public NodeSocket, public ::testing::WithParamInterface<DoorEnd> {};

TEST_P(SocketAtTheEnd, IsGone) {
  StartDoor();
  ReachMainMenu();
  ASSERT_TRUE(std::filesystem::exists(SocketPath()));
  GetParam().end(*this);
  EXPECT_FALSE(std::filesystem::exists(SocketPath()));
  EXPECT_TRUE(std::filesystem::exists(NodesDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SocketAtTheEnd,
    ::testing::Values(DoorEnd{"Farewell", [](NodeSocket& test) { test.QuitFromMainMenu(); }},
                      DoorEnd{"CarrierLost",
                              [](NodeSocket& test) {
                                test.caller->HangUp();
                                EXPECT_EQ(test.caller->WaitExit(5), 0);
                              }},
                      DoorEnd{"HangUpSignal",
                              [](NodeSocket& test) {
                                kill(test.caller->pid(), SIGHUP);
                                EXPECT_EQ(test.caller->WaitExit(5), 0);
                              }},
                      DoorEnd{"TerminateSignal",
                              [](NodeSocket& test) {
                                kill(test.caller->pid(), SIGTERM);
                                EXPECT_EQ(test.caller->WaitExit(5), 0);
                              }},
                      DoorEnd{"WatcherHangsUp",
                              [](NodeSocket& test) {
                                test.Press("g", "Hunting Menu");
                                NodeConnection watcher;
                                ASSERT_TRUE(watcher.Open(test.NodesDir(), 1));
                                ASSERT_TRUE(watcher.SendKey(kF4));
                                EXPECT_EQ(test.caller->WaitExit(5), 0);
                                EXPECT_EQ(test.Saved().playerName, test.lord.players[0].playerName);
                              }}),
    [](const ::testing::TestParamInfo<DoorEnd>& info) { return info.param.name; });

// A watcher that connects and never reads: the caller's screens keep coming and the door
// hangs up on the watcher once its queue is full.
TEST_F(NodeSocket, WatcherThatStopsReadingNeverHoldsTheCallerUp) {
  StartDoor();
  ReachMainMenu();
  const int stalled = ConnectUnix(SocketPath());
  ASSERT_GE(stalled, 0);
  for (int round = 0; round < 40; ++round) {
    QuickPress("g", "Choice");
    QuickPress("q", kEsc + "[21;29H");
  }
  std::string received;
  EXPECT_TRUE(HungUpOn(stalled, &received, 1000));
  close(stalled);
  ExpectWatchable();
  HangUp();
}

}  // namespace
