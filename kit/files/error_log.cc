#include "kit/files/error_log.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "kit/files/shared_files.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

std::string Absolute(const std::string& linux) {
  if (!linux.empty() && linux[0] == '/') return linux;
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + linux : linux;
}

constexpr const char* kStampFormat = "%02d-%02d-%04d-%02d:%02d:%02d";
constexpr size_t kStampWidth = 19;  // MM-DD-YYYY-HH:MM:SS, the message right after it

std::string LogStamp() {
  LocalTime now = platform().clock->Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, kStampFormat, now.month, now.day, now.year, now.hour,
                now.minute, now.second);
  return stamp;
}

int64_t Seconds(const LocalTime& time) {
  using namespace std::chrono;
  const sys_days day{year{time.year} / time.month / time.day};
  return day.time_since_epoch().count() * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
}

// A log line's time, and its message after the stamp.
std::optional<std::pair<int64_t, std::string>> ReadLogLine(const std::string& line) {
  LocalTime time;
  int end = 0;
  if (std::sscanf(line.c_str(), "%2d-%2d-%4d-%2d:%2d:%2d%n", &time.month, &time.day, &time.year,
                  &time.hour, &time.minute, &time.second, &end) != 6 ||
      static_cast<size_t>(end) != kStampWidth || time.month < 1 || time.month > 12 ||
      time.day < 1 || time.day > 31)
    return std::nullopt;
  return std::make_pair(Seconds(time), line.substr(kStampWidth));
}

// The count of a line "<stamp>...and <n> more like it"; 0 for any other.
int64_t FoldedCount(const std::string& message) {
  long long count = 0;
  int end = 0;
  if (std::sscanf(message.c_str(), "...and %lld more like it%n", &count, &end) != 1 ||
      static_cast<size_t>(end) != message.size())
    return 0;
  return count;
}

std::string FoldLine(int64_t count) {
  return LogStamp() + "...and " + std::to_string(count) + " more like it\r\n";
}

// A visit that never reached the module's first screen (a caller who connects and hangs up
// at once, again and again) does not add its line again and again: when the log's last line
// says the same, written within kFoldWindow, a line after it counts the repeats,
// "<stamp>...and <n> more like it", raised in place while it is the log's last. The line to append,
// or nothing when the count was raised.
std::optional<std::string> FoldedRepeat(const std::string& path, const std::string& message) {
  constexpr int64_t kFoldWindow = 10 * 60;
  constexpr int64_t kTail = 2 * (kLongestLine + kStampWidth + 3);
  const std::string line = LogStamp() + message + "\r\n";
  FileSystem& files = *platform().files;
  FileHandle log = -1;
  if (!files.IsRegularFile(path) || files.Open(path, OpenMode::kRecords, &log) != 0) return line;
  int64_t size = 0;
  std::string tail;
  const bool read = files.Size(log, &size) == 0 &&
                    files.ReadAt(log, std::max<int64_t>(0, size - kTail),
                                 static_cast<size_t>(std::min(size, kTail)), &tail) == 0;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = tail.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(tail.substr(at, end - at));
  std::optional<std::string> append = line;
  if (read && tail.ends_with("\r\n") && !lines.empty()) {
    const auto last = ReadLogLine(lines.back());
    const auto first = lines.size() >= 2 ? ReadLogLine(lines[lines.size() - 2]) : std::nullopt;
    const int64_t now = Seconds(platform().clock->Now());
    const auto repeats = [&](const auto& logged) {
      return logged && logged->second == message && now >= logged->first &&
             now - logged->first <= kFoldWindow;
    };
    const int64_t count = last ? FoldedCount(last->second) : 0;
    if (repeats(last)) {
      append = FoldLine(1);
    } else if (count > 0 && repeats(first)) {
      // Raised where it stands, unless another node's line has come after it meanwhile.
      const std::string raised = FoldLine(count + 1);
      int64_t sizeNow = -1;
      const int64_t at = size - static_cast<int64_t>(lines.back().size()) - 2;
      if (files.Size(log, &sizeNow) == 0 && sizeNow == size && files.WriteAt(log, at, raised) == 0)
        append.reset();
    }
  }
  files.Close(log);
  return append;
}

// A line cut off part-way is ended, when the file still takes that, so that the lines
// other nodes append after it stay whole. 0 or the write's DOS error number.
int WriteLogLine(FileHandle log, const std::string& line) {
  FileSystem& files = *platform().files;
  int64_t before = -1;
  // The size before the write is kept to judge a failure by: grown from 100 to 112 bytes means a
  // cut-off line that needs its line end, still 100 means nothing went in.
  files.Size(log, &before);
  int error = files.Write(log, line);
  int64_t after = -1;
  if (error != 0 && before >= 0 && files.Size(log, &after) == 0 && after > before) {
    files.Write(log, "\r\n");
  }
  return error;
}

void AppendToLog(const std::string& line, int16_t writeBack) {
  const std::string path = ErrorLogPath();
  FileSystem& files = *platform().files;
  // This end has a player to save, so the log is opened once and directly: OpenShared would hand a
  // refusal to the error trap, which may wait or end the run.
  if (writeBack == 1) {
    FileHandle log = -1;
    if (files.Open(path, OpenMode::kTextAppend, &log) != 0) {
      NoteUnwrittenLog();
      return;
    }
    run().session.retryCount = 0;  // as after any opening that succeeds
    WriteLogLine(log, line);
    files.Close(log);
    return;
  }
  FileHandle log = OpenShared(path, OpenMode::kTextAppend);
  // The line is not written again when the trap returns, since a second append could put its first
  // part in the log twice.
  if (int error = WriteLogLine(log, line); error != 0) ErrorTrap(error);
  CloseFile(log);
}

}  // namespace

std::string ErrorLogPath() {
  std::string marker = TrimRight(run().session.igmDir) + "VORNIK1.DAT";
  return FileExists(marker) == 1 ? TrimRight(run().session.igmDir) + "VORNIK.ERR" : "VORNIK.ERR";
}

std::string LogProblem(const std::string& linuxPath) {
  if (access(linuxPath.c_str(), F_OK) == 0) return AccessProblem(linuxPath, Access::kWrite);
  // "/VORNIK.ERR" has its slash at 0, which leaves an empty directory and so stands for the root;
  // a name without a slash is looked for in the current directory.
  size_t slash = linuxPath.rfind('/');
  std::string dir = slash == std::string::npos ? "." : linuxPath.substr(0, slash);
  return AccessProblem(dir.empty() ? "/" : dir, Access::kCreateFiles);
}

void LogFatalEnd(const std::string& message, int16_t writeBack) {
  // An end that came between the save and the drop file's rewrite (a full disk, INFO.<node>
  // gone): its message says only what failed.
  if (run().playerSaved && !run().dropFileRewritten) {
    NoteAtEnd("the player was saved in " +
              Absolute(TranslatePath(TrimRight(run().session.playerFilePath))) + "; " +
              TrimRight(run().session.infoPath) +
              " was not rewritten (its time left and fairy line are as LORD wrote them)");
  }
  run().trap.logPending = ErrorLogPath();
  const std::optional<std::string> line = run().sysopNotes.finished
                                              ? LogStamp() + message + "\r\n"
                                              : FoldedRepeat(run().trap.logPending, message);
  if (line) AppendToLog(*line, writeBack);
  if (!run().trap.logPending.empty()) {
    NoteForSysop("logged in " + Absolute(TranslatePath(run().trap.logPending)));
    run().trap.logPending.clear();
  }
}

void NoteUnwrittenLog() {
  if (run().trap.logPending.empty()) return;
  const std::string linux = Absolute(TranslatePath(run().trap.logPending));
  std::string problem = LogProblem(linux);
  const std::string where =
      "VORNIK.ERR could not be written at " + linux + (problem.empty() ? "" : " (" + problem + ")");
  NoteForSysop(where);
  run().trap.unlogged = where + ": " + run().trap.endMessage;
  run().trap.logPending.clear();
}
