// ctest label: quick

#include "platform/peer_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/loopback.h"

namespace {

// A listener on the loopback address of one family, the port the system's choice.
class Listener {
 public:
  // Binds to port 0, so the system picks a free port, and reads the choice back with `getsockname`
  // for `Dial` to use. A constructor cannot use the ASSERT macros, so a failure is recorded with
  // ADD_FAILURE.
  explicit Listener(int family) : family_(family) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = Address(0);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), Size()) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      ADD_FAILURE() << "cannot listen: " << std::strerror(errno);
    port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                    : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  }
  ~Listener() { close(fd_); }

  // A connection from this process, or from a child that has become `uid` first; the
  // accepted end in *accepted.
  int Connect(int* accepted, uid_t uid = getuid()) {
    // Lets parent and child wait for each other: the child writes a byte once it has dialled, and
    // later reads until the parent closes its end.
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    int client = -1;
    // Dialling and accepting in one thread does not block, because the listen queue completes the
    // connection before `accept` is called.
    if (uid == getuid()) {
      client = Dial();
    } else if (fork() == 0) {
      // Without this the child would hold a copy of the parent's end and its final read would
      // never see the end of the stream.
      close(pair[0]);
      // The group goes first: once the user is no longer root, the process may not change it.
      if (setgid(65534) != 0 || setuid(uid) != 0) _exit(1);
      const int fd = Dial();
      char byte = 0;
      (void)!write(pair[1], &byte, 1);
      (void)!read(pair[1], &byte, 1);  // hold the connection until the test is done
      _exit(fd >= 0 ? 0 : 1);
    }
    *accepted = accept(fd_, nullptr, nullptr);
    if (uid != getuid()) {
      char byte = 0;
      (void)!read(pair[0], &byte, 1);
      // Keeping this end open keeps the child, and so its connection, alive until `Release`.
      child_ = pair[0];
    } else {
      close(pair[0]);
    }
    close(pair[1]);
    // Stays -1 when a child dialled, since the client end then lives in that process.
    return client;
  }
  // Lets a connecting child go.
  void Release() {
    // Nothing to do when no child was started or it was already let go. Otherwise closing the
    // socket ends the child's read, and `wait` reaps it.
    if (child_ < 0) return;
    close(child_);
    child_ = -1;
    wait(nullptr);
  }

 private:
  sockaddr_storage Address(int port) const {
    sockaddr_storage address{};
    if (family_ == AF_INET) {
      reinterpret_cast<sockaddr_in&>(address) = Loopback(port);
    } else {
      auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
      in6.sin6_family = AF_INET6;
      in6.sin6_addr = in6addr_loopback;
      in6.sin6_port = htons(static_cast<uint16_t>(port));
    }
    return address;
  }
  socklen_t Size() const { return family_ == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }
  int Dial() const {
    const int fd = socket(family_, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address = Address(port_);
    return connect(fd, reinterpret_cast<sockaddr*>(&address), Size()) == 0 ? fd : -1;
  }

  int family_;
  int fd_ = -1;
  int port_ = 0;
  // The parent's end of the socket pair to the connecting child, not a process id; -1 when there
  // is none.
  int child_ = -1;
};

class PeerOwnerTest : public ::testing::TestWithParam<int> {};

TEST_P(PeerOwnerTest, BothEndsOfAConnectionOfOursAreOurs) {
  Listener listener(GetParam());
  int accepted = -1;
  const int client = listener.Connect(&accepted);
  ASSERT_GE(client, 0);
  // Each end is asked about the other; both belong to this process, so both answers are its own
  // user.
  EXPECT_EQ(LocalPeerOwner(accepted), getuid());
  EXPECT_EQ(LocalPeerOwner(client), getuid());
  close(client);
  close(accepted);
}

TEST_P(PeerOwnerTest, AnotherUsersConnectionIsTheirs) {
  // Only root may switch the child to another user id.
  if (getuid() != 0) GTEST_SKIP() << "needs root, to connect as another user";
  constexpr uid_t kNobody = 65534;
  Listener listener(GetParam());
  int accepted = -1;
  // The result is -1 here by design, so the accepted end is what gets checked.
  listener.Connect(&accepted, kNobody);
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(LocalPeerOwner(accepted), kNobody);
  close(accepted);
  listener.Release();
}

INSTANTIATE_TEST_SUITE_P(Families, PeerOwnerTest, ::testing::Values(AF_INET, AF_INET6),
                         [](const auto& info) { return info.param == AF_INET ? "IPv4" : "IPv6"; });

// A Unix socket is a stream but has no TCP peer, and -1 is no descriptor; both give an empty
// answer and not some user id.
TEST(PeerOwnerTest, NoTcpConnectionHasNoOwner) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_FALSE(LocalPeerOwner(pair[0]));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(LocalPeerOwner(-1));
}

}  // namespace
