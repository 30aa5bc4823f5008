#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool Open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

}  // namespace

StandardStreams MakeStandardStreamsSafe() {
  StandardStreams streams{Open(0), Open(1), Open(2)};
  for (int fd = 0; fd <= 2; ++fd) {
    if (Open(fd)) continue;
    // The lowest free number is fd itself, as every lower one is open by now.
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  return streams;
}
