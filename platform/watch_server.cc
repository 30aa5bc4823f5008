/*
 * Serves the door's local screen to watchers on a Unix stream socket and gathers the sysop keys
 * they send back. Open claims the node's socket name and puts the listener into an epoll set; from
 * then on the door calls Service to handle what is ready, Publish to send frames and TakeKey to
 * fetch keys. Outgoing bytes pass through Send into a queue per watcher, which Flush empties as
 * far as the socket takes them. A dropped watcher stays in the list with descriptor -1 until
 * Forget runs at the end of Service or Publish, so references held inside their loops stay valid.
 */
#include "platform/watch_server.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/node_sockets.h"

namespace {

// Watcher ids start at 1, so this value cannot be mistaken for one of them.
constexpr uint64_t kListenerId = 0;
constexpr int kBacklog = 8;

// Asks the kernel who connected instead of relying on anything the peer sends. When the
// credentials cannot be read the answer is no.
bool Allowed(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == geteuid() || peer.uid == 0;
}

// Leaves -1 behind, so a second call does nothing and Close can run on a half-opened server.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

WatchServer::~WatchServer() { Close(); }

// True when the name is free to bind: nothing was there, or a stale socket was removed. A symbolic
// link is judged as itself, not by its target, and so is refused as no socket.
bool WatchServer::Claim(const std::string& address) {
  struct stat there {};
  if (fstatat(dirFd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  // Only a socket of this user's is ours to replace, and only when nothing answers on it.
  if (!S_ISSOCK(there.st_mode) || there.st_uid != geteuid()) return false;
  const int probe = ConnectUnix(address);
  if (probe >= 0) {
    close(probe);
    return false;  // another door is on this node
  }
  // A refused connection means the file outlived its listener. After any other error the owner may
  // still be alive, so the file stays. This needs ConnectUnix to leave the connect error in errno.
  if (errno != ECONNREFUSED) return false;
  return unlinkat(dirFd_, name_.c_str(), 0) == 0;
}

bool WatchServer::Open(const std::string& nodesDir, int node) {
  Close();
  dirFd_ = OpenNodesDir(nodesDir, true);
  if (dirFd_ < 0) return false;
  name_ = NodeSocketName(node);
  std::string address;
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (!NodeSocketAddress(dirFd_, nodesDir, name_, &address) || !Claim(address)) {
    Close();
    return false;
  }
  std::memcpy(where.sun_path, address.c_str(), address.size() + 1);
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    Close();
    return false;
  }
  // Made 0600 from the start, not opened up for a moment.
  const mode_t formerMask = umask(0177);
  const bool bound = bind(listenFd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
  // The mask belongs to the whole process, so it is put back before any return.
  umask(formerMask);
  struct stat made {};
  if (!bound || fstatat(dirFd_, name_.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0) {
    // Closed here first so that Close skips removing the file: inode_ is not set yet, and what
    // bears the name may not be this door's.
    CloseFd(listenFd_);
    Close();
    return false;
  }
  inode_ = made.st_ino;
  fchmodat(dirFd_, name_.c_str(), 0600, 0);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.u64 = kListenerId;
  // From here a failure can go through Close alone, which knows the inode and takes the new socket
  // file away.
  if (listen(listenFd_, kBacklog) != 0 || epollFd_ < 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
    Close();
    return false;
  }
  // Without this reset a refused watcher could be told the status of an earlier session.
  published_ = VideoMemory{};
  status_ = WatchStatus{};
  statusPublished_ = false;
  return true;
}

// Waiting frames are not flushed and no hang-up frame is sent. dirFd_ has to outlast the unlinkat,
// so it is closed near the end.
void WatchServer::Close() {
  // The socket goes first: a watcher hung up on that tries again finds the session over.
  if (listenFd_ >= 0) {
    CloseFd(listenFd_);
    // Removed only while it is the socket this door made.
    struct stat there {};
    if (fstatat(dirFd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_ino == inode_)
      unlinkat(dirFd_, name_.c_str(), 0);
  }
  for (Watcher& watcher : watchers_) CloseFd(watcher.fd);
  watchers_.clear();
  keys_.clear();
  CloseFd(epollFd_);
  CloseFd(dirFd_);
  inode_ = 0;
}

bool WatchServer::Service() {
  if (epollFd_ < 0) return false;
  epoll_event events[16];
  // The zero timeout makes this a poll. Events beyond 16 are not lost: epoll is level-triggered
  // here and reports them on the next call.
  const int count = epoll_wait(epollFd_, events, 16, 0);
  for (int i = 0; i < count; ++i) {
    if (events[i].data.u64 == kListenerId) {
      Accept();
      continue;
    }
    // Looked up anew for each event, since Accept may grow the vector and move its elements. One
    // dropped earlier in the batch is still found, but Read and Flush return at once on its closed
    // descriptor.
    auto watcher = std::find_if(watchers_.begin(), watchers_.end(),
                                [&](const Watcher& w) { return w.id == events[i].data.u64; });
    if (watcher == watchers_.end()) continue;
    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(*watcher);
    if (events[i].events & EPOLLOUT) Flush(*watcher);
  }
  Forget();
  return std::any_of(watchers_.begin(), watchers_.end(),
                     [](const Watcher& w) { return w.fresh && !w.leaving; });
}

bool WatchServer::Watched() const { return Count(false) > 0; }

// Dropped watchers not yet forgotten count on neither side, so their places are free at once.
size_t WatchServer::Count(bool leaving) const {
  return static_cast<size_t>(
      std::count_if(watchers_.begin(), watchers_.end(),
                    [&](const Watcher& w) { return w.fd >= 0 && w.leaving == leaving; }));
}

void WatchServer::Accept() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (!Allowed(fd)) {
      close(fd);
      continue;
    }
    if (Count(false) >= kWatcherLimit) {
      Refuse(fd);
      continue;
    }
    // With the kernel's buffer kept small, a watcher that stops reading soon shows in its own
    // queue, which Send limits.
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
    Watcher watcher;
    watcher.fd = fd;
    watcher.id = nextId_++;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = watcher.id;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      close(fd);
      continue;
    }
    watchers_.push_back(std::move(watcher));
  }
}

// Who is on the node, and that there is no room: a fresh socket takes these few bytes whole.
void WatchServer::Refuse(int fd) {
  const std::string word = (statusPublished_ ? StatusFrame(status_) : std::string()) +
                           HangUpFrame(watch::HangUp::kWatchersFull);
  // MSG_NOSIGNAL keeps a peer that has already gone from killing the door with SIGPIPE.
  send(fd, word.data(), word.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  close(fd);
}

// Takes at most 64 bytes a call; epoll reports the rest again. keys_ is shared by all watchers: if
// it is empty and one sends ten valid keys at once, eight are kept, the ninth drops the sender,
// and the eight still reach the door.
void WatchServer::Read(Watcher& watcher) {
  if (watcher.fd < 0) return;
  uint8_t bytes[64];
  const ssize_t count = recv(watcher.fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (count <= 0) {
    Drop(watcher);  // gone
    return;
  }
  // Checked only after the recv, so that a leaving watcher's hang-up is still noticed.
  if (watcher.leaving) return;  // keys sent after it fell behind are not the sysop's now
  for (ssize_t i = 0; i < count; ++i) {
    // Garbage, or more keys than the door takes between two waits: a flood.
    if (bytes[i] < watch::kFirstKey || bytes[i] > watch::kLastKey || keys_.size() >= kKeyLimit) {
      Drop(watcher);
      return;
    }
    keys_.push_back(bytes[i]);
  }
}

void WatchServer::Send(Watcher& watcher, const std::string& bytes) {
  if (watcher.fd < 0 || watcher.leaving || bytes.empty()) return;
  // A queue of exactly 65,536 bytes is still allowed; 60,000 waiting and 6,000 more is not.
  if (watcher.queued + bytes.size() > kQueueLimit) {
    FallBehind(watcher);  // it has stopped reading
    return;
  }
  watcher.queue.push_back(bytes);
  watcher.queued += bytes.size();
  Flush(watcher);
}

// The frames it has not begun are dropped; the one begun must end, for the hang-up frame
// to be read as one. Its place is free at once: it may come back.
void WatchServer::FallBehind(Watcher& watcher) {
  if (Count(true) >= kWatcherLimit) {
    // Too many that fell behind and never read again: the one longest gone is closed.
    auto oldest = std::find_if(watchers_.begin(), watchers_.end(),
                               [](const Watcher& w) { return w.leaving && w.fd >= 0; });
    // Drop only empties the entry, so `watcher` still refers to the right element.
    if (oldest != watchers_.end()) Drop(*oldest);
  }
  while (watcher.queue.size() > (watcher.frontSent > 0 ? 1u : 0u)) watcher.queue.pop_back();
  if (watcher.queue.empty()) watcher.frontSent = 0;
  watcher.queue.push_back(HangUpFrame(watch::HangUp::kFellBehind));
  // Counted afresh: a begun piece of 5,000 bytes with 3,000 sent, plus the 4-byte hang-up frame,
  // leaves 2,004.
  watcher.queued = 0;
  for (const std::string& piece : watcher.queue) watcher.queued += piece.size();
  watcher.queued -= watcher.frontSent;
  watcher.leaving = true;
  Flush(watcher);
}

// Sends until the queue is empty or the socket is full. A partly sent piece stays in front with
// frontSent marking where to go on, and epoll is asked to say when there is room.
void WatchServer::Flush(Watcher& watcher) {
  while (watcher.fd >= 0 && !watcher.queue.empty()) {
    const std::string& front = watcher.queue.front();
    const ssize_t sent = send(watcher.fd, front.data() + watcher.frontSent,
                              front.size() - watcher.frontSent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      watcher.frontSent += static_cast<size_t>(sent);
      watcher.queued -= static_cast<size_t>(sent);
      if (watcher.frontSent == front.size()) {
        watcher.queue.pop_front();
        watcher.frontSent = 0;
      }
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && errno == EAGAIN) {
      break;
    } else {
      Drop(watcher);
      return;
    }
  }
  if (watcher.fd < 0) return;
  if (watcher.leaving && watcher.queue.empty()) {
    Drop(watcher);  // it has been told
    return;
  }
  WatchWrites(watcher, !watcher.queue.empty());
}

// Writability is watched only while something waits. An idle socket is nearly always writable and
// would keep WaitFd readable, waking the door for nothing.
void WatchServer::WatchWrites(Watcher& watcher, bool on) {
  if (watcher.writeWatched == on) return;
  epoll_event event{};
  event.events = on ? EPOLLIN | EPOLLOUT : EPOLLIN;
  event.data.u64 = watcher.id;
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, watcher.fd, &event);
  watcher.writeWatched = on;
}

// May be called twice. Keys the watcher already sent stay in keys_.
void WatchServer::Drop(Watcher& watcher) {
  if (watcher.fd < 0) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, watcher.fd, nullptr);
  CloseFd(watcher.fd);
  watcher.queue.clear();
  watcher.frontSent = 0;
  watcher.queued = 0;
}

void WatchServer::Forget() {
  std::erase_if(watchers_, [](const Watcher& w) { return w.fd < 0; });
}

void WatchServer::Publish(const VideoMemory& video, const WatchStatus& status) {
  // published_ may go stale while nobody watches: whoever comes next is fresh and gets the whole
  // screen.
  if (!Watched()) return;
  const bool anyFresh = std::any_of(watchers_.begin(), watchers_.end(),
                                    [](const Watcher& w) { return w.fresh && !w.leaving; });
  const bool anyOld = std::any_of(watchers_.begin(), watchers_.end(),
                                  [](const Watcher& w) { return !w.fresh && !w.leaving; });
  const std::string statusNow = StatusFrame(status);
  // Empty when neither status nor screen changed, and Send then ignores it.
  const std::string change =
      anyOld ? (status == status_ ? "" : statusNow) + ScreenFrame(&published_, video) : "";
  const std::string whole = anyFresh ? statusNow + ScreenFrame(nullptr, video) : "";
  for (Watcher& watcher : watchers_) {
    Send(watcher, watcher.fresh ? whole : change);
    watcher.fresh = false;
  }
  Forget();
  // Updated only after the frames are built, as ScreenFrame compares against the former screen.
  published_ = video;
  status_ = status;
  statusPublished_ = true;
}

std::string WatchServer::TakeKey() {
  if (keys_.empty()) return {};
  const char code = static_cast<char>(keys_.front());
  keys_.pop_front();
  // Built by count, because a "\0" literal would make an empty string.
  return std::string(1, '\0') + code;
}
