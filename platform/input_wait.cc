#include "platform/input_wait.h"

#include <poll.h>

#include <initializer_list>

#include "platform/hang_up.h"

void PollInputWait::Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) {
  pollfd fds[4];
  nfds_t count = 0;
  // A hang-up signal wakes the wait even when it came just before poll() started.
  for (int fd : {keyboardFd, linkFd, watchFd, HangUpWaitFd()}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  poll(fds, count, timeoutMilliseconds);
}
