#include "platform/input_wait.h"

#include <poll.h>

#include <initializer_list>

void PollInputWait::Wait(int keyboardFd, int linkFd, int timeoutMilliseconds) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int fd : {keyboardFd, linkFd}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  // A signal (a hang-up) interrupts the wait early; the caller looks again either way.
  poll(fds, count, timeoutMilliseconds);
}
