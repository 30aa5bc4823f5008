#pragma once

#include <string>

// A TCP listener on 127.0.0.1 only, so no one from outside can reach the door.
class LoopbackListener {
 public:
  LoopbackListener() = default;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  // Port 0 lets the system choose. False, with the reason in `error`, on failure.
  bool Open(int port, std::string* error);
  int Port() const { return port_; }
  // The next caller's connection (close-on-exec), or -1 with the reason in `error`.
  int Accept(std::string* error);

 private:
  int fd_ = -1;
  int port_ = 0;
};
