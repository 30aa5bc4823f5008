#pragma once

struct VideoMemory;

// Where the sysop sees the video memory. Present draws what changed since the last call.
class Display {
 public:
  virtual ~Display() = default;
  virtual void Present(const VideoMemory& video) = 0;
};

// No sysop terminal: the mirror is kept in memory only.
class NoDisplay : public Display {
 public:
  void Present(const VideoMemory&) override {}
};
