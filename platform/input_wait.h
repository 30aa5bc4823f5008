#pragma once

// Blocks until one of the descriptors (-1 = none) is readable, a hang-up signal arrives, or
// the time runs out: the sysop's keyboard, the caller's line, and the node socket's
// watchers. Tests replace it with a script that releases input one step per wait.
class InputWait {
 public:
  virtual ~InputWait() = default;
  virtual void Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) = 0;
};

class PollInputWait : public InputWait {
 public:
  void Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) override;
};
