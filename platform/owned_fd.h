#pragma once

// A descriptor and the duty to close it: closed when the owner goes, handed on by a move.
// Every path that opens descriptors holds them here, so an early return cannot leak one.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd();
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept;
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  // Closes it now; nothing when there is none.
  void Close();
  // The descriptor, no longer closed here.
  int Release();

 private:
  int fd_ = -1;
};
