#include "platform/input_wait.h"

#include <poll.h>

#include <initializer_list>

#include "platform/hang_up.h"

bool PollInputWait::Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) {
  pollfd fds[4];
  nfds_t count = 0;
  int watchAt = -1;
  // A hang-up signal wakes the wait even when it came just before poll() started.
  for (int fd : {keyboardFd, linkFd, watchFd, HangUpWaitFd()}) {
    if (fd < 0) continue;
    if (fd == watchFd) watchAt = static_cast<int>(count);
    fds[count++] = {fd, POLLIN, 0};
  }
  // Interrupted by a signal, the watchers are looked at anyway.
  const int woke = poll(fds, count, timeoutMilliseconds);
  return watchAt >= 0 && (woke < 0 || fds[watchAt].revents != 0);
}
