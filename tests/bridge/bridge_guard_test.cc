// ctest label: processes
// Only the board's users reach the bridge: another user of the host (gorswald-test, when the tests
// run as root, a user the test makes) is refused before its hello is read, both on the bridge's
// port and where the bridge dials, and its connections do not keep the board's relays out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/bridge/bridge_fixture.h"
#include "tests/support/loopback.h"
#include "tests/support/other_user.h"

namespace {

// Sockets made by another user: a child becomes that user, makes them one by one, and hands
// them over, so that the kernel counts them as that user's. Take() receives them.
class SocketsOf {
 public:
  SocketsOf(uid_t uid, int count, const std::function<int()>& make) : count_(count) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(pair[0]);
      if (!BecomeUser(uid)) _exit(1);
      for (int i = 0; i < count; ++i) {
        if (!HandOver(pair[1], make())) _exit(1);
      }
      _exit(0);
    }
    close(pair[1]);
    from_ = pair[0];
  }
  ~SocketsOf() {
    if (from_ >= 0) close(from_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  std::vector<int> Take() {
    std::vector<int> fds;
    for (int i = 0; i < count_; ++i) {
      char byte = 0;
      iovec data{&byte, 1};
      alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = room;
      message.msg_controllen = sizeof room;
      if (recvmsg(from_, &message, 0) != 1 || byte != 'y') break;
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof fd);
      fds.push_back(fd);
    }
    return fds;
  }

 private:
  static bool HandOver(int to, int fd) {
    char byte = fd >= 0 ? 'y' : 'n';
    iovec data{&byte, 1};
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    if (fd >= 0) {
      message.msg_control = room;
      message.msg_controllen = sizeof room;
      cmsghdr* rights = CMSG_FIRSTHDR(&message);
      rights->cmsg_level = SOL_SOCKET;
      rights->cmsg_type = SCM_RIGHTS;
      rights->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(rights), &fd, sizeof fd);
    }
    const bool sent = sendmsg(to, &message, 0) == 1;
    if (fd >= 0) close(fd);
    return sent && fd >= 0;
  }

  int count_;
  int from_ = -1;
  pid_t child_ = -1;
};

constexpr const char* kOther = kOtherUserName;

class BridgeGuardTest : public BridgeTest {
 protected:
  void SetUp() override {
    if (getuid() != 0) GTEST_SKIP() << "needs root, to connect as another user of the host";
    const int uid = OtherUserId();
    if (uid < 0) GTEST_SKIP() << "useradd could not make the user " << kOther;
    other = static_cast<uid_t>(uid);
    BridgeTest::SetUp();
  }
  // gorsbridge listening, with these options besides the fixture's.
  void StartWith(const std::vector<std::string>& more) {
    std::vector<std::string> argv = {
        GORSBRIDGE_BINARY, "--port", "0", "--drive", "C=" + drive, "--door", GORSWALD_BINARY};
    argv.insert(argv.end(), more.begin(), more.end());
    bridge = std::make_unique<SpawnedProgram>(argv);
    ASSERT_TRUE(bridge->ReadUntil(", door " GORSWALD_BINARY "\n", 10)) << bridge->output();
    const std::string marker = " port ";
    port = std::stoi(bridge->output().substr(bridge->output().find(marker) + marker.size()));
  }
  std::unique_ptr<FakeRelay> ConnectAsOther() {
    std::vector<int> fds = SocketsOf(other, 1, [this] { return ConnectToLoopback(port); }).Take();
    return fds.empty() ? nullptr : std::make_unique<FakeRelay>(FakeRelay::Accepted{fds[0]});
  }

  uid_t other = 0;
};

TEST_F(BridgeGuardTest, AnotherUserIsRefusedBeforeItsHelloAndServedWhenAllowed) {
  StartWith({});
  auto stranger = ConnectAsOther();
  ASSERT_TRUE(stranger);
  stranger->SendHello(InstalledTail(1));
  EXPECT_TRUE(stranger->WaitClosed(5));
  EXPECT_TRUE(stranger->frames.empty()) << "the stranger was answered";
  EXPECT_TRUE(LogHas(std::string("refused a connection of user ") + kOther +
                     ": not one of the board's users"))
      << bridge->output();

  StartWith({"--allow-user", kOther});
  auto allowed = ConnectAsOther();
  ASSERT_TRUE(allowed);
  allowed->SendHello(InstalledTail(1));
  EXPECT_TRUE(allowed->WaitFrame(relay::Code::kPort)) << bridge->output();
  allowed->SendData("QUIT!");
}

TEST_F(BridgeGuardTest, ThreeHundredHeldConnectionsOfAnotherUserKeepNoRelayOut) {
  StartWith({});
  std::vector<int> held = SocketsOf(other, 300, [this] { return ConnectToLoopback(port); }).Take();
  ASSERT_EQ(held.size(), 300u);
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  EXPECT_TRUE(relay->WaitFrame(relay::Code::kPort)) << bridge->output();
  for (int fd : held) close(fd);
  // One line for all of them, not one each.
  const std::string refusal = std::string("refused a connection of user ") + kOther;
  ASSERT_TRUE(LogHas(refusal)) << bridge->output();
  const std::string log = bridge->output();
  size_t lines = 0;
  for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal, at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
}

TEST_F(BridgeGuardTest, AListenerOfAnotherUserIsNotServedWhereTheBridgeDials) {
  // The other user listens, and the connection it accepts is its own (as an emulator's is
  // the emulator's user's): the child takes it and hands it over.
  int ports[2];
  ASSERT_EQ(pipe(ports), 0);
  SocketsOf listening(other, 1, [&ports] {
    int chosen = 0;
    const int listener = ListenOnLoopback(0, 4, &chosen);
    (void)!write(ports[1], &chosen, sizeof chosen);
    return accept(listener, nullptr, nullptr);
  });
  int chosen = 0;
  ASSERT_EQ(read(ports[0], &chosen, sizeof chosen), static_cast<ssize_t>(sizeof chosen));
  StartDialling({chosen});
  std::vector<int> accepted = listening.Take();
  ASSERT_EQ(accepted.size(), 1u);
  // It pretends to be the relay: the bridge must neither answer it nor start a door.
  FakeRelay impostor(FakeRelay::Accepted{accepted[0]});
  impostor.SendHello(InstalledTail(1));
  EXPECT_TRUE(impostor.WaitClosed(5));
  EXPECT_TRUE(impostor.frames.empty());
  EXPECT_TRUE(
      LogHas(std::string("it listens for user ") + kOther + ", not one of the board's users"))
      << bridge->output();
  close(ports[0]);
  close(ports[1]);
}

}  // namespace
