#pragma once

#include <string>

// One door per node of a board: NODES/NODE<n>.LCK in the module's directory (beside the
// node sockets, see node_sockets.h), locked with flock by the door of node n for as long as
// it runs. The kernel lets go when the process ends, even when it is killed, so a lock is
// never left behind; whoever starts doors (gorsbridge, lordsim) asks before starting one.
std::string NodeLockName(int node);

class NodeLock {
 public:
  NodeLock() = default;
  ~NodeLock();
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

  enum class Outcome {
    kTaken,
    kHeldByAnother,  // a door of this node runs
    kUnavailable,    // the folder cannot be made or is not safe: no lock to take
    kNoModuleDir,    // the folder's own directory is not there: nothing runs from it
  };
  // Takes the node's lock in the NODES folder at `nodesDir` (made when missing).
  Outcome Take(const std::string& nodesDir, int node);
  // What kept the last Take from a lock it found unavailable, in plain words: the folder
  // or the lock file, the system's error, the owner and the mode.
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  std::string problem_;
};

// True while a running process holds the node's lock. Changes nothing.
bool NodeLockHeld(const std::string& nodesDir, int node);

// What would keep a door from taking the node's lock, in the words of NodeLock::problem();
// empty when nothing would (or when the folder's own directory is not there). Changes
// nothing: a folder or lock file still to be made is looked at where it would be made.
std::string NodeLockProblem(const std::string& nodesDir, int node);
