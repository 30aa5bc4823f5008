/*
 * Closes a held descriptor at most once: closing or releasing it leaves fd_ at -1, which Close
 * skips.
 */
#include "platform/owned_fd.h"

#include <unistd.h>

OwnedFd::~OwnedFd() { Close(); }

OwnedFd& OwnedFd::operator=(OwnedFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

void OwnedFd::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

int OwnedFd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}
