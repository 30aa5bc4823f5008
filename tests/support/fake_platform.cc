#include "tests/support/fake_platform.h"

namespace {

constexpr int64_t kDayMs = 86400000;

// Days since 2000-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 - 10957;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468 + 10957;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2));
}

}  // namespace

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
  rules_.push_back({op, pathPart, code, times});
}

int FailingFileSystem::Check(Op op, const std::string& path) {
  for (Rule& rule : rules_) {
    if (rule.op == op && rule.times > 0 && path.find(rule.pathPart) != std::string::npos) {
      --rule.times;
      return rule.code;
    }
  }
  return 0;
}

namespace {
std::string PathOf(const std::vector<std::pair<FileHandle, std::string>>& open, FileHandle f) {
  for (const auto& [handle, path] : open) {
    if (handle == f) return path;
  }
  return {};
}
}  // namespace

int FailingFileSystem::Open(const std::string& path, OpenMode mode, FileHandle* file) {
  if (int code = Check(Op::kOpen, path)) return code;
  int error = PosixFileSystem::Open(path, mode, file);
  if (error == 0) openPaths_.emplace_back(*file, path);
  return error;
}

int FailingFileSystem::ReadLine(FileHandle file, std::string* line) {
  if (int code = Check(Op::kReadLine, PathOf(openPaths_, file))) return code;
  return PosixFileSystem::ReadLine(file, line);
}

int FailingFileSystem::Write(FileHandle file, const std::string& bytes) {
  if (int code = Check(Op::kWrite, PathOf(openPaths_, file))) return code;
  return PosixFileSystem::Write(file, bytes);
}

int FailingFileSystem::ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) {
  if (int code = Check(Op::kReadAt, PathOf(openPaths_, file))) return code;
  return PosixFileSystem::ReadAt(file, offset, size, bytes);
}

int FailingFileSystem::WriteAt(FileHandle file, int64_t offset, const std::string& bytes) {
  if (int code = Check(Op::kWriteAt, PathOf(openPaths_, file))) return code;
  return PosixFileSystem::WriteAt(file, offset, bytes);
}

int FailingFileSystem::Close(FileHandle file) {
  std::erase_if(openPaths_, [file](const auto& open) { return open.first == file; });
  return PosixFileSystem::Close(file);
}

void FailingFileSystem::CloseAll() {
  openPaths_.clear();
  PosixFileSystem::CloseAll();
}

int FailingFileSystem::Remove(const std::string& path) {
  if (int code = Check(Op::kRemove, path)) return code;
  return PosixFileSystem::Remove(path);
}

int FailingFileSystem::Rename(const std::string& from, const std::string& to) {
  if (int code = Check(Op::kRename, from)) return code;
  return PosixFileSystem::Rename(from, to);
}

int FailingFileSystem::ChangeDir(const std::string& path) {
  if (int code = Check(Op::kChangeDir, path)) return code;
  return PosixFileSystem::ChangeDir(path);
}

void ScriptedWait::Wait(int, int, int timeoutMilliseconds) {
  ++waits;
  if (steps.empty()) {
    clock->Advance(timeoutMilliseconds);
    return;
  }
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
}
