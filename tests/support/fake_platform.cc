/*
 * Stands in for the clock, keyboard, file system and input wait, so that a session runs without
 * real time or a person. ScriptedWait drives the rest: each wait takes one step, which may queue a
 * key, pass on caller bytes, move the clock, run a check or hang up. The file system does real
 * work on disk, but first logs each operation and asks Check whether it should fail.
 */
#include "tests/support/fake_platform.h"

#include "platform/hang_up.h"

namespace {

constexpr int64_t kDayMs = 86400000;

// Days since 2000-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of that year from 0: the fraction gives the days before the month, 0 for March and 31 for
  // April.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 shifts the count to 1970-01-01 and 10957 on to 2000-01-01. For that day era is 4 and
  // doe 146037, so 584388 + 146037 - 719468 - 10957 = 0.
  return era * 146097 + doe - 719468 - 10957;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468 + 10957;
  // C++ division rounds towards zero, so negative values are shifted first to round down.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365; otherwise the last days of a cycle would fall
  // into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

void FakeClock::SleepUnlessHungUp(int milliseconds) {
  // After a hang-up no time passes at all.
  if (HangUpSignalled()) return;
  int64_t span = milliseconds;
  const bool signalled = hangUpAtSlept >= 0 && slept + span >= hangUpAtSlept;
  // Cuts the sleep short at the signal: with 400 slept, a sleep of 1000 and the signal at 900, the
  // clock moves on by 500.
  if (signalled) span = hangUpAtSlept - slept;
  slept += span;
  Advance(span);
  if (!signalled) return;
  // Disarmed, so the signal comes once.
  hangUpAtSlept = -1;
  NoteHangUp();
}

LocalTime FakeClock::Now() {
  LocalTime t;
  // Floor division: times before 2000 have negative offsets.
  int64_t days = epochMs_ / kDayMs - (epochMs_ % kDayMs < 0 ? 1 : 0);
  CivilFromDays(days, &t.year, &t.month, &t.day);
  int64_t ms = epochMs_ - days * kDayMs;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.millisecond = static_cast<int>(ms % 1000);
  return t;
}

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second,
                    int millisecond) {
  epochMs_ = DaysFromCivil(year, month, day) * kDayMs + hour * 3600000LL + minute * 60000LL +
             second * 1000LL + millisecond;
}

void FakeClock::Advance(int64_t milliseconds) { epochMs_ += milliseconds; }

std::string ScriptedKeyboard::TakeKey() {
  if (keys.empty()) return {};
  std::string key = keys.front();
  keys.pop_front();
  return key;
}

void FailingFileSystem::Fail(Op op, const std::string& pathPart, int code, int times) {
  rules_.push_back({op, pathPart, code, times, false});
}

void FailingFileSystem::FailPartly(Op op, const std::string& pathPart, int code, int times) {
  rules_.push_back({op, pathPart, code, times, true});
}

void FailingFileSystem::FailNth(int index, int code, bool partly) {
  failIndex_ = index;
  nth_ = {code, partly};
}

const char* FailingFileSystem::OpName(Op op) {
  // Indexed by the value of Op, so the names must keep the order of the enum.
  static constexpr const char* kNames[] = {"open",  "readline", "write",  "readat", "writeat",
                                           "size",  "sync",     "close",  "remove", "rename",
                                           "chdir", "create",   "syncdir"};
  return kNames[static_cast<int>(op)];
}

FailingFileSystem::Fault FailingFileSystem::Check(Op op, const std::string& path) {
  // The number is taken before the entry is added, so the first operation is 0. Failed operations
  // are logged and numbered too.
  const int index = static_cast<int>(operations_.size());
  operations_.push_back(std::string(OpName(op)) + " " + path);
  // FailNth goes before the rules and uses up none of their `times`.
  if (index == failIndex_) return nth_;
  for (Rule& rule : rules_) {
    // The first matching rule with uses left wins. Two rules for the same path, with codes 5 and
    // then 2, therefore fail one operation each in that order.
    if (rule.op == op && rule.times > 0 && path.find(rule.pathPart) != std::string::npos) {
      --rule.times;
      return {rule.code, rule.partly};
    }
  }
  return {};
}

// Finds the path a handle was opened with, so that rules by path also reach operations that get
// only a handle. An unknown handle gives an empty path.
std::string FailingFileSystem::PathOf(FileHandle file) const {
  for (const auto& [handle, path] : openPaths_) {
    if (handle == file) return path;
  }
  return {};
}

int FailingFileSystem::Open(const std::string& path, OpenMode mode, FileHandle* file) {
  // Code 0 means no fault. Otherwise the real open is skipped and `file` is left alone.
  if (Fault fault = Check(Op::kOpen, path); fault.code != 0) return fault.code;
  int error = PosixFileSystem::Open(path, mode, file);
  if (error == 0) openPaths_.emplace_back(*file, path);
  return error;
}

int FailingFileSystem::CreateLike(const std::string& path, FileHandle like, FileHandle* file) {
  if (Fault fault = Check(Op::kCreateLike, path); fault.code != 0) return fault.code;
  int error = PosixFileSystem::CreateLike(path, like, file);
  if (error == 0) openPaths_.emplace_back(*file, path);
  return error;
}

int FailingFileSystem::ReadLine(FileHandle file, std::string* line) {
  if (Fault fault = Check(Op::kReadLine, PathOf(file)); fault.code != 0) return fault.code;
  return PosixFileSystem::ReadLine(file, line);
}

int FailingFileSystem::Write(FileHandle file, const std::string& bytes) {
  if (Fault fault = Check(Op::kWrite, PathOf(file)); fault.code != 0) {
    // Half is rounded down, so 3 of 7 bytes reach the file, and the caller still gets the error.
    if (fault.partly) PosixFileSystem::Write(file, bytes.substr(0, bytes.size() / 2));
    return fault.code;
  }
  return PosixFileSystem::Write(file, bytes);
}

int FailingFileSystem::ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) {
  if (Fault fault = Check(Op::kReadAt, PathOf(file)); fault.code != 0) return fault.code;
  return PosixFileSystem::ReadAt(file, offset, size, bytes);
}

int FailingFileSystem::WriteAt(FileHandle file, int64_t offset, const std::string& bytes) {
  if (Fault fault = Check(Op::kWriteAt, PathOf(file)); fault.code != 0) {
    if (fault.partly) PosixFileSystem::WriteAt(file, offset, bytes.substr(0, bytes.size() / 2));
    return fault.code;
  }
  return PosixFileSystem::WriteAt(file, offset, bytes);
}

int FailingFileSystem::Size(FileHandle file, int64_t* size) {
  if (Fault fault = Check(Op::kSize, PathOf(file)); fault.code != 0) return fault.code;
  return PosixFileSystem::Size(file, size);
}

int FailingFileSystem::Sync(FileHandle file) {
  if (Fault fault = Check(Op::kSync, PathOf(file)); fault.code != 0) return fault.code;
  return PosixFileSystem::Sync(file);
}

// A close that fails still lets the handle go, as close(2) does.
int FailingFileSystem::Close(FileHandle file) {
  // Check needs the path, so it comes before the entry is erased.
  Fault fault = Check(Op::kClose, PathOf(file));
  std::erase_if(openPaths_, [file](const auto& open) { return open.first == file; });
  int error = PosixFileSystem::Close(file);
  // The chosen fault hides whatever the real close returned.
  return fault.code != 0 ? fault.code : error;
}

// Neither logged nor open to faults, unlike the single Close.
void FailingFileSystem::CloseAll() {
  openPaths_.clear();
  PosixFileSystem::CloseAll();
}

int FailingFileSystem::Remove(const std::string& path) {
  if (Fault fault = Check(Op::kRemove, path); fault.code != 0) return fault.code;
  return PosixFileSystem::Remove(path);
}

int FailingFileSystem::Rename(const std::string& from, const std::string& to) {
  // Only the old name is logged and matched against the rules.
  if (Fault fault = Check(Op::kRename, from); fault.code != 0) return fault.code;
  return PosixFileSystem::Rename(from, to);
}

int FailingFileSystem::ChangeDir(const std::string& path) {
  if (Fault fault = Check(Op::kChangeDir, path); fault.code != 0) return fault.code;
  return PosixFileSystem::ChangeDir(path);
}

int FailingFileSystem::SyncDirectory(const std::string& path) {
  if (Fault fault = Check(Op::kSyncDirectory, path); fault.code != 0) return fault.code;
  return PosixFileSystem::SyncDirectory(path);
}

// The pointers and callbacks must be set before a wait that uses them.
bool ScriptedWait::Wait(int, int, int, int timeoutMilliseconds) {
  ++waits;
  if (steps.empty()) {
    // Only an empty script uses the time-out; steps other than kAdvance leave the clock to their
    // callbacks.
    clock->Advance(timeoutMilliseconds);
    return true;
  }
  // Taken off the queue before it runs, so a check or callback may itself add steps.
  ScriptStep step = std::move(steps.front());
  steps.pop_front();
  switch (step.kind) {
    case ScriptStep::Kind::kLocalKey:
      keyboard->keys.push_back(step.text);
      break;
    case ScriptStep::Kind::kCallerBytes:
      onCallerBytes(step.text);
      break;
    case ScriptStep::Kind::kAdvance:
      clock->Advance(step.milliseconds);
      break;
    case ScriptStep::Kind::kCheck:
      step.check();
      break;
    case ScriptStep::Kind::kHangUp:
      onHangUp();
      break;
  }
  return true;
}
