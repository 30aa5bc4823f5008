/*
 * Connects to a node's Unix socket, feeds the bytes that arrive to a WatchedScreen and sends keys
 * back one byte at a time. Receive does at most one wait and one read; when the connection ends it
 * closes the descriptor itself, so fd() is -1 from then on, while the last screen stays readable
 * until the next Open.
 */
#include "monitor/node_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/node_sockets.h"

int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

NodeConnection::~NodeConnection() { Close(); }

bool NodeConnection::Open(const std::string& nodesDir, int node) {
  Close();
  // A folder too deep for a socket address is reached through its descriptor.
  const int dir = open(nodesDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::string address;
  if (NodeSocketAddress(dir, nodesDir, NodeSocketName(node), &address)) {
    fd_ = ConnectUnix(address);
  } else {
    errno = ENAMETOOLONG;
  }
  // close may change errno, and callers of Open read it to tell a refusal from a dead socket.
  const int saved = errno;
  if (dir >= 0) close(dir);
  errno = saved;
  screen_ = WatchedScreen{};
  broken_ = false;
  return fd_ >= 0;
}

void NodeConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool NodeConnection::Receive(int timeoutMilliseconds) {
  if (fd_ < 0) return false;
  pollfd ready{fd_, POLLIN, 0};
  const int woke = poll(&ready, 1, timeoutMilliseconds);
  // True means still connected, not that data came: an interrupted or timed-out wait gives it too,
  // and the caller checks its own condition.
  if (woke < 0) return errno == EINTR;
  if (woke == 0) return true;
  char bytes[16384];
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // A read of 0 bytes is the door closing its end. broken_ stays false here, which tells this from
  // unreadable data.
  if (count <= 0) {
    Close();
    return false;
  }
  if (!screen_.Take(bytes, static_cast<size_t>(count))) {
    broken_ = true;
    Close();
    return false;
  }
  return true;
}

bool NodeConnection::SendKey(uint8_t scanCode) {
  if (fd_ < 0) return false;
  const char byte = static_cast<char>(scanCode);
  // Without MSG_NOSIGNAL, sending to a door that has just gone would raise SIGPIPE, which by
  // default ends the process.
  return send(fd_, &byte, 1, MSG_NOSIGNAL) == 1;
}
