#include "kit/session/shutdown.h"

#include <unistd.h>

#include <cstdio>

#include "kit/watch/console_watch.h"
#include "kit/session/door_run.h"
#include "kit/session/door_session.h"
#include "kit/session/drop_files.h"
#include "kit/session/player_record.h"
#include "kit/session/shared_files.h"
#include "kit/session/sysop_notes.h"
#include "kit/terminal/delay.h"
#include "kit/terminal/local_console.h"
#include "kit/terminal/screen_output.h"
#include "kit/terminal/serial_link.h"
#include "kit/terminal/terminal_owner.h"
#include "platform/clock.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/hang_up.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/speaker.h"

namespace {

// Where the log is, and what keeps this user from writing it there.
std::string LogProblem(const std::string& linux) {
  if (access(linux.c_str(), F_OK) == 0) return AccessProblem(linux, Access::kWrite);
  size_t slash = linux.rfind('/');
  std::string dir = slash == std::string::npos ? "." : linux.substr(0, slash);
  return AccessProblem(dir.empty() ? "/" : dir, Access::kCreateFiles);
}

std::string Absolute(const std::string& linux) {
  if (!linux.empty() && linux[0] == '/') return linux;
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + linux : linux;
}

void NoteUnwrittenLog() {
  if (run().trap.logPending.empty()) return;
  const std::string linux = Absolute(TranslatePath(run().trap.logPending));
  std::string problem = LogProblem(linux);
  NoteForSysop("VORNIK.ERR could not be written at " + linux +
               (problem.empty() ? "" : " (" + problem + ")"));
  run().trap.logPending.clear();
}

constexpr uint8_t kWaitingAttr = 0x70;  // black on white

std::string LogStamp() {
  LocalTime now = platform().clock->Now();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d-%02d:%02d:%02d", now.month, now.day, now.year,
                now.hour, now.minute, now.second);
  return stamp;
}

void ShowWaitingRow(int errorCode) {
  VideoMemory& video = platform().video;
  video.PutText(VideoMemory::kRows, 1, std::string(VideoMemory::kColumns, ' '), kWaitingAttr);
  video.PutText(VideoMemory::kRows, 1,
                "Waiting for file access # " + std::to_string(run().session.retryCount) + " (" +
                    std::to_string(errorCode) + ")",
                kWaitingAttr);
}

[[noreturn]] void EndWhileClosingDown(int errorCode) {
  NoteUnwrittenLog();
  SetLocalWindow(-1, 1, 1, 80, 25);
  run().console.localAttr = 7;
  LocalClear();
  LocalEcho("Fatal error #" + std::to_string(errorCode) + " while closing down\r\n");
  // A sysop who started the door by hand sees why it stopped, even before start-up knew
  // whose terminal this is.
  AttachSysopTerminalUnlessFossil();
  // Long enough to be read before the sysop's terminal is given back.
  Delay(1000);
  RemoveDropFileTemp();
  run().trap.busy = false;
  run().trap.ending = false;
  EndProgram();
}

// A line cut off part-way is ended, when the file still takes that, so that the lines
// other nodes append after it stay whole. 0 or the write's DOS error number.
int WriteLogLine(FileHandle log, const std::string& line) {
  FileSystem& files = *platform().files;
  int64_t before = -1;
  files.Size(log, &before);
  int error = files.Write(log, line);
  int64_t after = -1;
  if (error != 0 && before >= 0 && files.Size(log, &after) == 0 && after > before) {
    files.Write(log, "\r\n");
  }
  return error;
}

// When the end writes the player back, a log that cannot be written must not stop that:
// the line is given up. Every other end writes it through the error trap, which waits out
// a refusal.
void AppendToLog(const std::string& line, int16_t writeBack) {
  const std::string path = ErrorLogPath();
  FileSystem& files = *platform().files;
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
  if (int error = WriteLogLine(log, line); error != 0) ErrorTrap(error);
  CloseFile(log);
}

}  // namespace

std::string ErrorLogPath() {
  std::string marker = TrimRight(run().session.igmDir) + "VORNIK1.DAT";
  return FileExists(marker) == 1 ? TrimRight(run().session.igmDir) + "VORNIK.ERR" : "VORNIK.ERR";
}

void SetDryRun(bool on) { run().trap.dryRun = on; }

void ErrorTrap(int errorCode) {
  if (run().trap.dryRun) throw DryRunStop{"", errorCode};
  if (run().trap.busy) EndWhileClosingDown(errorCode);
  run().trap.busy = true;
  const bool busyFile = errorCode == dos_error::kFileNotFound ||
                        errorCode == dos_error::kPermissionDenied ||
                        errorCode == dos_error::kPathFileAccess;
  if (run().session.retryCount > 5 || !busyFile) {
    WriteColored(2, 0, 0, "Program ERROR, please notify the SysOp ...", 1);
    if (run().session.retryCount > 5) {
      FatalExit("File access error #" + std::to_string(errorCode), 0);
    }
    FatalExit("Program error #" + std::to_string(errorCode) + ", Terminating...", 0);
  }
  Delay(1000);
  ++run().session.retryCount;
  run().session.retryFlag = 1;
  ShowWaitingRow(errorCode);
  run().trap.busy = false;
  // A hang-up that came during the wait is not kept waiting for the next key.
  ActOnHangUpSignal();
}

bool ErrorTrapBusy() { return run().trap.busy; }

void FatalExit(const std::string& message, int16_t writeBack) {
  if (run().trap.dryRun) throw DryRunStop{message, 0};
  run().trap.ending = true;
  NoteForSysop(message);
  run().trap.logPending = ErrorLogPath();
  AppendToLog(LogStamp() + message + "\r\n", writeBack);
  if (!run().trap.logPending.empty()) {
    NoteForSysop("logged in " + Absolute(TranslatePath(run().trap.logPending)));
    run().trap.logPending.clear();
  }
  AttachSysopTerminalUnlessFossil();
  run().console.localAttr = 7;
  LocalClear();
  platform().speaker->Tone(3000, 18);
  LocalEcho(message + "\r\n");
  Delay(1000);
  DoorShutdown(writeBack);
}

void DoorShutdown(int16_t writeBack) {
  run().trap.ending = true;
  if (writeBack == 1) {
    SavePlayer();
    UpdateDropFile();
  }
  if (run().session.configLoaded == 1) RestoreLordDir();
  platform().files->CloseAll();
  RemoveDropFileTemp();
  run().session.configFile = -1;
  if (run().session.localMode == 0) {
    RestoreCallerTerminal();
    CloseComm();
  }
  SetLocalWindow(-1, 1, 1, 80, 25);
  run().console.localAttr = 7;
  LocalClear();
  RefreshLocalScreen();
  StopWatching();
  run().trap.busy = false;
  run().trap.ending = false;
  EndProgram();
}

void CarrierLost() { FatalExit("Carrier Lost!!, Terminating...", 1); }

// Before the caller's record is loaded and matched there is nothing to save, and nothing of
// the caller's is written; after, the end is the one a lost carrier makes.
void ActOnHangUpSignal() {
  if (!HangUpSignalled() || run().trap.ending || run().trap.busy) return;
  if (run().session.playerLoaded == 1) CarrierLost();
  FatalExit("Carrier Lost!!, Terminating...", 0);
}

void RestoreLordDir() {
  SelectDrive(run().session.lordDir.substr(0, 1));
  std::string dir = TrimRight(run().session.lordDir);
  if (!dir.empty()) dir.pop_back();
  int error = platform().files->ChangeDir(dir);
  if (error != 0) ErrorTrap(error);
}
