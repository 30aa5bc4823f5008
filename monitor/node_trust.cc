/*
 * Decides whether a NODES folder and its sockets belong to the door's user. The constructor opens
 * the folder, takes its owner as doorUser_ and records any objection in problem_; SocketProblem
 * and PeerProblem then compare a socket's owner and the listening program's user with doorUser_.
 * They mean something only on a folder without a problem, so callers check that first.
 */
#include "monitor/node_trust.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// The mask drops the file type bits: 040755 gives "0755".
std::string ModeText(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string Whose(uid_t uid) { return "user " + UserName(uid) + "'s"; }

std::string WhoMayWrite(mode_t mode) {
  return (mode & S_IWOTH) != 0 ? "others may write to it" : "its group may write to it";
}

}  // namespace

// "/lord/NODES" gives "/lord", "/NODES" gives "/" and a bare "NODES" gives ".".
std::string ModuleDirOf(const std::string& nodesDir) {
  const size_t slash = nodesDir.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : nodesDir.substr(0, slash);
}

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

NodesFolder::NodesFolder(const std::string& path) : path_(path) {
  // O_PATH needs no read permission on the folder itself, and the descriptor keeps naming the same
  // directory even if the path is later changed.
  fd_ = open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) {
    // Saved before lstat, which may overwrite errno.
    openError_ = errno;
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
      problem_ = "a symbolic link (a door publishes only in a folder of its own)";
    else if (openError_ == ENOTDIR)
      problem_ = "not a directory";
    // A folder that is merely missing leaves problem_ empty, so Open reports it through
    // openError() and not as distrust.
    return;
  }
  struct stat folder {};
  struct stat module {};
  const std::string moduleDir = ModuleDirOf(path);
  // The folder is judged through the descriptor, so the answer is about the directory that was
  // opened.
  if (fstat(fd_, &folder) != 0 || stat(moduleDir.c_str(), &module) != 0) {
    problem_ = std::string("cannot be looked at: ") + std::strerror(errno);
    return;
  }
  doorUser_ = folder.st_uid;
  if ((folder.st_mode & kOthersWrite) != 0) {
    problem_ = WhoMayWrite(folder.st_mode) + " (mode " + ModeText(folder.st_mode) +
               "; the door makes it 0700)";
    return;
  }
  // Who could have made it: none but its owner, root, and whoever may write where it is.
  const bool madeByTheDoorsUser = doorUser_ == geteuid() || doorUser_ == 0 ||
                                  doorUser_ == module.st_uid ||
                                  (module.st_mode & kOthersWrite) == 0;
  // For example, a folder of user 1001 in a 0755 directory of user 1000 passes, as only 1000 or
  // root could add to it; with mode 0777 it passes only if 1001 runs this program.
  if (!madeByTheDoorsUser)
    problem_ = "it is " + Whose(doorUser_) + ", in " + moduleDir + " (" + Whose(module.st_uid) +
               ", mode " + ModeText(module.st_mode) +
               ") where others may make it; run gorsmon as the door's user";
}

NodesFolder::~NodesFolder() {
  if (fd_ >= 0) close(fd_);
}

std::string NodesFolder::SocketProblem(const std::string& name) const {
  // What is missing or no socket at all is for the connect to tell.
  struct stat entry {};
  // The name is looked up from the descriptor and a link is not followed, so a link to a socket
  // counts as no socket.
  if (fstatat(fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(entry.st_mode))
    return "";
  if (entry.st_uid != doorUser_)
    return Whose(entry.st_uid) + " socket, not the door's user " + UserName(doorUser_) + "'s";
  return "";
}

std::string NodesFolder::PeerProblem(int fd) const {
  ucred peer{};
  socklen_t size = sizeof peer;
  // For a connecting client these are the credentials the listener had when it called listen.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
    return std::string("the kernel does not say who listens on it: ") + std::strerror(errno);
  if (peer.uid != doorUser_)
    return "the program listening on it runs as user " + UserName(peer.uid) +
           ", not as the door's user " + UserName(doorUser_);
  return "";
}
