#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

// A virtual clock: sleeping advances it (SleepUnlessHungUp only as far as a hang-up signal
// lets it).
class FakeClock : public Clock {
 public:
  LocalTime Now() override;
  void Sleep(int milliseconds) override {
    slept += milliseconds;
    Advance(milliseconds);
  }
  void SleepUnlessHungUp(int milliseconds) override;
  void Set(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
  void Advance(int64_t milliseconds);
  int64_t slept = 0;  // milliseconds spent in Sleep
  // When not -1: a hang-up signal arrives once `slept` reaches this, in the middle of a
  // SleepUnlessHungUp under way then.
  int64_t hangUpAtSlept = -1;

 private:
  int64_t epochMs_ = 0;  // milliseconds since 2000-01-01 00:00 local
};

// Keys the sysop types, released one step at a time by ScriptedWait.
class ScriptedKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return !keys.empty(); }
  std::string TakeKey() override;
  int WaitFd() const override { return -1; }
  std::deque<std::string> keys;
};

class RecordingSpeaker : public Speaker {
 public:
  void Tone(int hertz, double ticks) override { tones.emplace_back(hertz, ticks); }
  std::vector<std::pair<int, double>> tones;
};

// The machine's own files, with chosen operations failing with a chosen DOS error.
class FailingFileSystem : public PosixFileSystem {
 public:
  enum class Op {
    kOpen,
    kReadLine,
    kWrite,
    kReadAt,
    kWriteAt,
    kSize,
    kSync,
    kClose,
    kRemove,
    kRename,
    kChangeDir,
    kCreateLike,
    kSyncDirectory,
  };
  // The next `times` operations of that kind on a path containing `pathPart` fail with code.
  void Fail(Op op, const std::string& pathPart, int code, int times = 1);
  // The same for a write that stops part-way: the first half of its bytes are written.
  void FailPartly(Op op, const std::string& pathPart, int code, int times = 1);
  // The operation numbered `index` (counting every operation from 0) fails with code; a
  // write, `partly` so, after writing half of its bytes.
  void FailNth(int index, int code, bool partly = false);
  // Every operation so far, as "<op> <path>", failed ones too.
  const std::vector<std::string>& operations() const { return operations_; }
  static const char* OpName(Op op);

  int Open(const std::string& path, OpenMode mode, FileHandle* file) override;
  int ReadLine(FileHandle file, std::string* line) override;
  int Write(FileHandle file, const std::string& bytes) override;
  int ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) override;
  int WriteAt(FileHandle file, int64_t offset, const std::string& bytes) override;
  int Size(FileHandle file, int64_t* size) override;
  int Sync(FileHandle file) override;
  int Close(FileHandle file) override;
  void CloseAll() override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int ChangeDir(const std::string& path) override;
  int CreateLike(const std::string& path, FileHandle like, FileHandle* file) override;
  int SyncDirectory(const std::string& path) override;

 private:
  struct Rule {
    Op op;
    std::string pathPart;
    int code;
    int times;
    bool partly;
  };
  struct Fault {
    int code = 0;
    bool partly = false;
  };
  Fault Check(Op op, const std::string& path);
  std::string PathOf(FileHandle file) const;
  std::vector<Rule> rules_;
  std::vector<std::pair<FileHandle, std::string>> openPaths_;
  std::vector<std::string> operations_;
  int failIndex_ = -1;
  Fault nth_;
};

// What a test script does at one key wait of the door.
struct ScriptStep {
  enum class Kind { kLocalKey, kCallerBytes, kAdvance, kCheck, kHangUp } kind;
  std::string text;             // the key or the caller's bytes
  int64_t milliseconds = 0;     // kAdvance
  std::function<void()> check;  // kCheck: runs while the door waits
};

// Each wait of the door takes the next step of the script; with the script used up, the
// clock runs on to the wait's time-out (so a session left alone ends by its time limits).
class ScriptedWait : public InputWait {
 public:
  // Always lets the watchers be looked at: the script does not poll.
  bool Wait(int keyboardFd, int linkFd, int watchFd, int timeoutMilliseconds) override;
  std::deque<ScriptStep> steps;
  int waits = 0;
  ScriptedKeyboard* keyboard = nullptr;
  FakeClock* clock = nullptr;
  std::function<void(const std::string&)> onCallerBytes;
  std::function<void()> onHangUp;
};
