#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/video.h"
#include "platform/watch_protocol.h"

// The door's end of its node socket, where programs of the door's user (or root) watch its
// local screen and send the sysop keys. Nothing here blocks: a watcher that stops reading
// or sends what it may not is hung up on, and no watcher can hold the door up. One that fell
// behind, or came when every place was taken, is told so first.
class WatchServer {
 public:
  WatchServer() = default;
  ~WatchServer();
  WatchServer(const WatchServer&) = delete;
  WatchServer& operator=(const WatchServer&) = delete;

  // Listens on NODE<node>.SOCK in the NODES folder at `nodesDir`, made when missing.
  // A socket left there by a door that was killed is replaced; one a live door answers on
  // is left alone. False when the node cannot be published: the door runs on unwatched.
  bool Open(const std::string& nodesDir, int node);
  // Hangs up on every watcher and removes the socket, if it is still this door's.
  void Close();
  bool Listening() const { return listenFd_ >= 0; }
  // Some watcher takes the screens (one being told it fell behind does not).
  bool Watched() const;
  // Readable when someone connects, a watcher sends, or a stalled watcher can take more.
  int WaitFd() const { return epollFd_; }

  // Takes new watchers, reads their keys and writes what waits for them. True when a new
  // watcher waits for its first screen.
  bool Service();
  // Sends each watcher what changed since the last time (the whole screen to a new one)
  // and the status when it changed.
  void Publish(const VideoMemory& video, const WatchStatus& status);
  // The next sysop key a watcher sent, as the keyboard gives it ("\0" + scan code), or empty.
  std::string TakeKey();

  // Limits, public for tests.
  static constexpr size_t kQueueLimit = 64 * 1024;  // bytes waiting for one watcher
  static constexpr size_t kKeyLimit = 8;            // keys waiting for the door
  static constexpr size_t kWatcherLimit = 8;
  static constexpr int kSendBuffer = 16 * 1024;

 private:
  struct Watcher {
    int fd = -1;
    uint64_t id = 0;  // epoll's name for it (0 is the listener)
    // What the socket has not taken yet, in the pieces given to Send, each whole frames;
    // `frontSent` bytes of the first have gone.
    std::deque<std::string> queue;
    size_t frontSent = 0;
    size_t queued = 0;     // bytes in all
    bool fresh = true;     // has had no screen yet
    bool leaving = false;  // fell behind: takes the rest of its frame and the hang-up frame
    bool writeWatched = false;
  };

  void Accept();
  void Read(Watcher& watcher);
  void Refuse(int fd);
  void Send(Watcher& watcher, const std::string& bytes);
  void FallBehind(Watcher& watcher);
  void Flush(Watcher& watcher);
  void Drop(Watcher& watcher);
  void Forget();  // takes the dropped watchers out of the list
  size_t Count(bool leaving) const;
  void WatchWrites(Watcher& watcher, bool on);
  bool Claim(const std::string& address);

  int dirFd_ = -1;
  int listenFd_ = -1;
  int epollFd_ = -1;
  std::string name_;
  uint64_t inode_ = 0;  // of the socket this door made
  std::vector<Watcher> watchers_;
  // Never reused, so that an event for a watcher dropped earlier in the same batch cannot
  // reach one that took its descriptor.
  uint64_t nextId_ = 1;
  std::deque<uint8_t> keys_;
  VideoMemory published_;  // what every watcher but the fresh ones has been sent
  WatchStatus status_;
  bool statusPublished_ = false;  // status_ holds what the door said
};
