#include "platform/node_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/node_sockets.h"

std::string NodeLockName(int node) { return "NODE" + std::to_string(node) + ".LCK"; }

NodeLock::~NodeLock() {
  if (fd_ >= 0) close(fd_);
}

NodeLock::Outcome NodeLock::Take(const std::string& nodesDir, int node) {
  const int dir = OpenNodesDir(nodesDir, true);
  if (dir < 0) return Outcome::kUnavailable;
  const int fd =
      openat(dir, NodeLockName(node).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) return Outcome::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return errno == EWOULDBLOCK ? Outcome::kHeldByAnother : Outcome::kUnavailable;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::kTaken;
}

bool NodeLockHeld(const std::string& nodesDir, int node) {
  const int dir = OpenNodesDir(nodesDir, false);
  if (dir < 0) return false;
  // The bridge asks this in its loop: a FIFO planted as the lock must not hold it.
  const int fd = openat(dir, NodeLockName(node).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  close(dir);
  if (fd < 0) return false;
  // A shared lock is granted unless a door holds its exclusive one; it goes with the close.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}
