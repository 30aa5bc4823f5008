#pragma once

#include <cstdint>
#include <string>

#include "platform/watch_protocol.h"

class NodesFolder;

// A watcher's connection to one node's socket, the door's own (see node_trust.h): the door's
// screen and status as they arrive, and the sysop keys sent back.
class NodeConnection {
 public:
  NodeConnection() = default;
  ~NodeConnection();
  NodeConnection(const NodeConnection&) = delete;
  NodeConnection& operator=(const NodeConnection&) = delete;

  // Connects to node `node` in the NODES folder at `nodesDir`; false with errno set, or
  // with distrust() saying why the folder or socket is not the door's.
  bool Open(const std::string& nodesDir, int node);
  bool Open(const NodesFolder& folder, int node);
  void Close();
  int fd() const { return fd_; }

  // Takes what the door has sent, waiting up to timeoutMilliseconds for the first of it.
  // False once the connection is over: the door hung up (screen().hangUp() may say why) or
  // sent what is not the protocol.
  bool Receive(int timeoutMilliseconds);
  // Reads until `done` holds or the time passes; false when it did not come to hold.
  template <typename Done>
  bool ReceiveUntil(Done done, int limitMilliseconds);
  bool SendKey(uint8_t scanCode);

  const WatchedScreen& screen() const { return screen_; }
  bool Broken() const { return broken_; }  // the door sent what is not the protocol
  // Why the last Open did not trust what it found; empty when it did.
  const std::string& distrust() const { return distrust_; }
  // The first screen or the door's word why not; false when neither came in time.
  bool AwaitFirstScreen(int limitMilliseconds);

 private:
  int fd_ = -1;
  WatchedScreen screen_;
  bool broken_ = false;
  std::string distrust_;
};

int64_t MonotonicMilliseconds();

template <typename Done>
bool NodeConnection::ReceiveUntil(Done done, int limitMilliseconds) {
  const int64_t end = MonotonicMilliseconds() + limitMilliseconds;
  while (!done()) {
    const int64_t left = end - MonotonicMilliseconds();
    if (left <= 0 || !Receive(static_cast<int>(left))) return done();
  }
  return true;
}
