/*
 * Keeps a watcher's link to one node's door. Open checks the folder, then the socket's entry, then
 * the connected peer, and gives up at the first objection; Receive feeds arriving bytes to the
 * WatchedScreen and closes the link at its end. Close drops only the descriptor, so the last
 * screen, the hang-up reason and the distrust text can still be read until the next Open.
 */
#include "monitor/node_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "monitor/node_trust.h"
#include "platform/node_sockets.h"

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345678901 ns give 12345.
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

NodeConnection::~NodeConnection() { Close(); }

bool NodeConnection::Open(const std::string& nodesDir, int node) {
  const NodesFolder folder(nodesDir);
  return Open(folder, node);
}

bool NodeConnection::Open(const NodesFolder& folder, int node) {
  Close();
  screen_ = WatchedScreen{};
  broken_ = false;
  distrust_ = folder.problem();
  if (!distrust_.empty()) {
    errno = EPERM;
    return false;
  }
  if (folder.fd() < 0) {
    errno = folder.openError();
    return false;
  }
  const std::string name = NodeSocketName(node);
  distrust_ = folder.SocketProblem(name);
  if (!distrust_.empty()) {
    errno = EPERM;
    return false;
  }
  // A folder too deep for a socket address is reached through its descriptor.
  std::string address;
  if (!NodeSocketAddress(folder.fd(), folder.path(), name, &address)) {
    errno = ENAMETOOLONG;
    return false;
  }
  fd_ = ConnectUnix(address);
  if (fd_ < 0) return false;
  // The path may have led elsewhere since it was looked at: the kernel says who listens.
  distrust_ = folder.PeerProblem(fd_);
  if (!distrust_.empty()) {
    // Closing comes before errno is set, since close may change errno.
    Close();
    errno = EPERM;
    return false;
  }
  return true;
}

void NodeConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool NodeConnection::Receive(int timeoutMilliseconds) {
  if (fd_ < 0) return false;
  pollfd ready{fd_, POLLIN, 0};
  const int woke = poll(&ready, 1, timeoutMilliseconds);
  // An interrupted wait counts as nothing received yet; ReceiveUntil then works out the time left
  // and waits again.
  if (woke < 0) return errno == EINTR;
  if (woke == 0) return true;
  char bytes[16384];
  // One read per call: whatever exceeds the buffer stays in the socket and wakes the next poll.
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) {
    Close();
    return false;
  }
  if (!screen_.Take(bytes, static_cast<size_t>(count))) {
    broken_ = true;
    Close();
    return false;
  }
  if (screen_.hangUp() != watch::HangUp::kNone) {
    Close();  // its last word
    return false;
  }
  return true;
}

bool NodeConnection::AwaitFirstScreen(int limitMilliseconds) {
  return ReceiveUntil(
      [&] { return screen_.HasScreen() || screen_.hangUp() != watch::HangUp::kNone; },
      limitMilliseconds);
}

bool NodeConnection::SendKey(uint8_t scanCode) {
  if (fd_ < 0) return false;
  const char byte = static_cast<char>(scanCode);
  // MSG_NOSIGNAL turns a vanished door into a false return; without it SIGPIPE would by default
  // end the program.
  return send(fd_, &byte, 1, MSG_NOSIGNAL) == 1;
}
