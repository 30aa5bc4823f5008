#pragma once

// Blocks until one of the descriptors (-1 = none) is readable, a hang-up signal arrives, or
// the time runs out: the sysop's keyboard, the caller's line, and the node socket's
// watchers. True when the watchers' descriptor may be readable, so that they are looked at
// only then. Tests replace it with a script that releases input one step per wait.
class InputWait {
 public:
  virtual ~InputWait() = default;
  virtual bool Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) = 0;
};

class PollInputWait : public InputWait {
 public:
  bool Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) override;
};
