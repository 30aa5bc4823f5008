/*
 * Gives each node number a lock file in a shared folder and holds an exclusive flock on it for as
 * long as a NodeLock keeps the descriptor open. Taking a lock opens the folder first, then the
 * file relative to that folder's descriptor, checks that it is a regular file and only then locks
 * it. The two free functions go over the same folder and file without creating the file: one puts
 * an obstacle into words, the other probes with a shared lock. That the file exists means nothing;
 * only the flock on it counts.
 */
#include "platform/node_lock.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_access.h"
#include "platform/node_sockets.h"

std::string NodeLockName(int node) { return "NODE" + std::to_string(node) + ".LCK"; }

NodeLock::~NodeLock() {
  // The close lets go of the flock; the file stays in place for the next door to lock.
  if (fd_ >= 0) close(fd_);
}

namespace {

std::string OwnerAndMode(const struct stat& st) {
  const passwd* owner = getpwuid(st.st_uid);
  char mode[8];
  // At most four octal digits, as in 0755 or 1777, so eight bytes hold them with the terminator.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return std::string("owner ") + (owner != nullptr ? owner->pw_name : std::to_string(st.st_uid)) +
         ", mode " + mode;
}

// Why OpenNodesDir took no folder at `path`.
std::string FolderProblem(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string why = AccessProblem(parent.empty() ? "/" : parent, Access::kCreateFiles);
    return why.empty() ? path + ": " + std::strerror(errno) : why;
  }
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link, not a folder";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  return path + ": a folder of another user or that others may write (" + OwnerAndMode(st) +
         "); it must be " + UserName() + "'s own, writable by nobody else";
}

// Why the lock file at `path` could not be opened (errno) or taken.
std::string LockFileProblem(const std::string& path, int error) {
  // O_NOFOLLOW makes openat fail with ELOOP when the lock file's name is itself a link.
  if (error == ELOOP) return path + " is a symbolic link";
  if (error == EACCES || error == EPERM) {
    if (std::string why = AccessProblem(path, Access::kReadWrite); !why.empty()) return why;
  }
  return path + ": " + std::strerror(error);
}

}  // namespace

NodeLock::Outcome NodeLock::Take(const std::string& nodesDir, int node) {
  problem_.clear();
  const std::string path = nodesDir + "/" + NodeLockName(node);
  const int dir = OpenNodesDir(nodesDir, true);
  if (dir < 0 && errno == ENOENT) return Outcome::kNoModuleDir;
  if (dir < 0) {
    problem_ = FolderProblem(nodesDir);
    return Outcome::kUnavailable;
  }
  const int fd = openat(dir, NodeLockName(node).c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  // Kept before close(dir), which may overwrite errno.
  const int openError = errno;
  close(dir);
  if (fd < 0) {
    problem_ = LockFileProblem(path, openError);
    return Outcome::kUnavailable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    problem_ = path + " is not a regular file";
    return Outcome::kUnavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int lockError = errno;
    close(fd);
    if (lockError == EWOULDBLOCK) return Outcome::kHeldByAnother;
    problem_ = LockFileProblem(path, lockError);
    return Outcome::kUnavailable;
  }
  // An earlier lock is given up only now, so a Take that fails leaves it held. Taking the same
  // node again through this object answers kHeldByAnother, because the new descriptor's flock
  // conflicts with the one in fd_.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return Outcome::kTaken;
}

std::string NodeLockProblem(const std::string& nodesDir, int node) {
  struct stat st {};
  if (lstat(nodesDir.c_str(), &st) != 0) {
    if (errno != ENOENT) return nodesDir + ": " + std::strerror(errno);
    // For "/NODES" the parent comes out empty and stands for "/"; a bare "NODES" gives ".".
    const size_t slash = nodesDir.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : nodesDir.substr(0, slash);
    struct stat above {};
    if (stat(parent.empty() ? "/" : parent.c_str(), &above) != 0) return "";
    return AccessProblem(parent.empty() ? "/" : parent, Access::kCreateFiles);
  }
  const int dir = OpenNodesDir(nodesDir, false);
  if (dir < 0) return FolderProblem(nodesDir);
  const std::string path = nodesDir + "/" + NodeLockName(node);
  const int fd = openat(dir, NodeLockName(node).c_str(),
                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int openError = errno;
  close(dir);
  // A missing file is no obstacle, since Take creates it. No flock is tried here, so a node that
  // is already held gives no problem either.
  if (fd < 0) return openError == ENOENT ? "" : LockFileProblem(path, openError);
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular ? "" : path + " is not a regular file";
}

bool NodeLockHeld(const std::string& nodesDir, int node) {
  const int dir = OpenNodesDir(nodesDir, false);
  // A folder or lock file that cannot be opened counts as not held.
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
