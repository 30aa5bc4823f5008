/*
 * A background thread accepts one caller, connects to the door's port and copies bytes both ways
 * until one side closes or the destructor asks it to stop. The test may ask for the recorded bytes
 * while that thread runs, so the copy is guarded by a mutex and the stop flag is atomic.
 */
#include "tests/lordsim/recording_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback.h"

namespace {

// Waits up to 100 ms for one of the descriptors; false when the proxy is to stop.
bool WaitReadable(pollfd* fds, nfds_t count, const std::atomic<bool>& stop) {
  while (!stop) {
    if (poll(fds, count, 100) > 0) return true;
  }
  return false;
}

}  // namespace

RecordingProxy::RecordingProxy(int doorPort) : doorPort_(doorPort) {
  listener_ = ListenOnLoopback(0, 1, &port_);
  if (listener_ < 0) return;
  thread_ = std::thread([this] { Serve(); });
}

RecordingProxy::~RecordingProxy() {
  stop_ = true;
  // The join comes before the close because the thread may still be polling the listener; it looks
  // at the flag after each wait of at most 100 ms.
  if (thread_.joinable()) thread_.join();
  close(listener_);
}

std::string RecordingProxy::DoorBytes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return doorBytes_;
}

void RecordingProxy::Serve() {
  pollfd waiting = {listener_, POLLIN, 0};
  if (!WaitReadable(&waiting, 1, stop_)) return;
  int caller = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  int door = ConnectToLoopback(doorPort_);
  if (caller >= 0 && door >= 0) Pass(caller, door);
  if (door >= 0) close(door);
  if (caller >= 0) close(caller);
}

void RecordingProxy::Pass(int caller, int door) {
  pollfd fds[2] = {{caller, POLLIN, 0}, {door, POLLIN, 0}};
  char buffer[4096];
  while (WaitReadable(fds, 2, stop_)) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) return;  // either side gone: the call is over
      if (fds[i].fd == door) {
        std::lock_guard<std::mutex> lock(mutex_);
        doorBytes_.append(buffer, static_cast<size_t>(got));
      }
      // With two entries, 1 - i is the other side. MSG_NOSIGNAL makes a closed peer an error
      // return instead of a SIGPIPE that would end the test.
      if (send(fds[1 - i].fd, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) return;
    }
  }
}
