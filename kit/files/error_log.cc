/*
 * Appends the line of a fatal end to the log and tells the sysop where it went or why it could not
 * be written. LogFatalEnd stores the log's path in run().trap.logPending before it writes, so an
 * end that comes in the middle of the writing can still find it through NoteUnwrittenLog.
 * Whichever of the two makes the note empties the field, which keeps one end from being noted
 * twice.
 */
#include "kit/files/error_log.h"

#include <unistd.h>

#include <cstdio>

#include "kit/files/shared_files.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/run/run_ends.h"
#include "kit/run/sysop_notes.h"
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

std::string LogStamp() {
  LocalTime now = platform().clock->Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d-%02d:%02d:%02d", now.month, now.day, now.year,
                now.hour, now.minute, now.second);
  return stamp;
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
  run().trap.logPending = ErrorLogPath();
  AppendToLog(LogStamp() + message + "\r\n", writeBack);
  // Empty here means that NoteUnwrittenLog has already reported the line as lost.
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
