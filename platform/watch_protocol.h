#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/video.h"

// What a running door tells the programs that watch its local screen (gorsmon), and what
// they may send back. The door sends frames: a type byte, the payload's length in two bytes
// (low byte first), then the payload. A watcher sends single bytes, each the scan code of a
// sysop key, F1 to F4; anything else ends its connection. Before the door hangs up on a
// watcher while its session goes on, it says why in a hang-up frame, its last.
namespace watch {
constexpr char kStatusFrame = 'T';
constexpr char kScreenFrame = 'V';
constexpr char kHangUpFrame = 'H';
constexpr size_t kHeaderSize = 3;
constexpr size_t kLargestPayload = 8192;
constexpr uint8_t kFirstKey = kF1ScanCode;     // F1
constexpr uint8_t kLastKey = kF1ScanCode + 3;  // F4
constexpr int kCells = VideoMemory::kColumns * VideoMemory::kRows;

// Why the door hung up on a watcher, the hang-up frame's one byte.
enum class HangUp : char {
  kNone = 0,            // no hang-up frame came
  kFellBehind = 'B',    // it stopped reading while the screens went on
  kWatchersFull = 'F',  // every watcher place was taken when it came
};
}  // namespace watch

// Who is on the node, for the list of nodes and the monitor's last line.
struct WatchStatus {
  int16_t node = 0;
  int16_t timeLeft = 0;   // minutes
  std::string kind;       // "local", "FOSSIL" or "serial"
  int64_t idleSince = 0;  // seconds since 1970 of the last key
  std::string name;       // the player's name
  bool operator==(const WatchStatus&) const = default;
};

std::string StatusFrame(const WatchStatus& status);
// The cells of `now` that differ from `before` as runs, and the cursor; the whole screen
// when `before` is null. Empty when nothing differs.
std::string ScreenFrame(const VideoMemory* before, const VideoMemory& now);
std::string HangUpFrame(watch::HangUp why);

// A watcher's copy of the door's screen and status, built from the frames as they arrive.
class WatchedScreen {
 public:
  // False once the bytes are not frames of this protocol: the watcher should hang up.
  bool Take(const char* bytes, size_t size);
  bool HasScreen() const { return hasScreen_; }
  bool HasStatus() const { return hasStatus_; }
  // The door's reason once it said it hangs up; no frame may follow that one.
  watch::HangUp hangUp() const { return hangUp_; }
  const VideoMemory& video() const { return video_; }
  const WatchStatus& status() const { return status_; }

 private:
  bool Apply(char type, const std::string& payload);
  bool ApplyScreen(const std::string& payload);
  bool ApplyStatus(const std::string& payload);
  bool ApplyHangUp(const std::string& payload);

  std::string pending_;
  VideoMemory video_;
  WatchStatus status_;
  bool hasScreen_ = false;
  bool hasStatus_ = false;
  watch::HangUp hangUp_ = watch::HangUp::kNone;
  bool broken_ = false;
};
