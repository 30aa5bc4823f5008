#pragma once

#include <sys/types.h>

#include <string>

// gorsmon watches only the door's own sockets. The door's user is the owner of the NODES
// folder, a real directory nobody else may write to, when that owner is this user or root,
// owns the module's directory, or the module's directory lets nobody else make the folder;
// a node's socket must be that user's, and so must the program listening on it.

// The NODES folder at a path, open as a descriptor (without following a link) and judged.
class NodesFolder {
 public:
  explicit NodesFolder(const std::string& path);
  ~NodesFolder();
  NodesFolder(const NodesFolder&) = delete;
  NodesFolder& operator=(const NodesFolder&) = delete;

  const std::string& path() const { return path_; }
  // -1 when it could not be opened (errno as it was then) or is not trusted.
  int fd() const { return problem_.empty() ? fd_ : -1; }
  int openError() const { return openError_; }
  // Why it is not the door's folder; empty when it is, or when it could not be opened.
  const std::string& problem() const { return problem_; }
  uid_t doorUser() const { return doorUser_; }

  // Why the socket `name` in it is not the door's user's; empty when it is, or when there
  // is no socket of that name.
  std::string SocketProblem(const std::string& name) const;
  // Why the program at the other end of the connected socket is not the door's user.
  std::string PeerProblem(int fd) const;

 private:
  std::string path_;
  int fd_ = -1;
  int openError_ = 0;
  std::string problem_;
  uid_t doorUser_ = 0;
};

// The directory that holds a NODES folder.
std::string ModuleDirOf(const std::string& nodesDir);

// A user's name, or its number when it has none.
std::string UserName(uid_t uid);
