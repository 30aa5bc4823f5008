/*
 * Gives the run its three ends: a trap that waits out a busy file or turns fatal, a fatal exit
 * that tells and logs its message, and the shutdown that the fatal exit leads to. They reach one
 * another through the run's installed ends, not directly. The flag trap.busy is shared: it marks
 * an error in hand, and a further error while it is set takes a short way out that neither saves
 * nor restores directories.
 */
#include "kit/session/shutdown.h"

#include <string>

#include "kit/files/drop_files.h"
#include "kit/files/error_log.h"
#include "kit/files/player_record.h"
#include "kit/line/console_watch.h"
#include "kit/line/delay.h"
#include "kit/line/serial_link.h"
#include "kit/line/terminal_owner.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "platform/speaker.h"

namespace {

constexpr uint8_t kWaitingAttr = 0x70;  // black on white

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
  run().trap.endMessage = "Fatal error #" + std::to_string(errorCode) + " while closing down";
  console().SetLocalWindow(-1, 1, 1, 80, 25);
  console().ClearPlain();
  EchoLocally("Fatal error #" + std::to_string(errorCode) + " while closing down\r\n");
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

void RestoreLordDir() {
  std::string dir = TrimRight(run().session.lordDir);
  // The field carries a final backslash by the directory rule; it is dropped before the directory
  // is made current.
  if (!dir.empty()) dir.pop_back();
  int error = platform().files->ChangeDir(dir);
  if (error != 0) ErrorTrap(error);
}

void TrapError(int errorCode) {
  // The fatal branch below leaves busy set through the exit and the shutdown, so an error raised
  // there comes back to this line instead of starting another shutdown.
  if (run().trap.busy) EndWhileClosingDown(errorCode);
  run().trap.busy = true;
  const bool busyFile = errorCode == dos_error::kFileNotFound ||
                        errorCode == dos_error::kPermissionDenied ||
                        errorCode == dos_error::kPathFileAccess;
  // Starting from a count of 0, six busy errors each wait a second and raise it to 6; the next one
  // finds it above 5 and is fatal. Errors of other kinds are fatal at once.
  if (run().session.retryCount > 5 || !busyFile) {
    WriteColored(2, 0, 0, "Program ERROR, please notify the SysOp ...", 1);
    if (run().session.retryCount > 5) {
      FatalExit("File access error #" + std::to_string(errorCode), 0);
    }
    FatalExit("Program error #" + std::to_string(errorCode) + ", Terminating...", 0);
  }
  Delay(1000);
  ++run().session.retryCount;
  // The trap returns after a wait; this flag tells the file routine that asked that its operation
  // was refused.
  run().session.retryFlag = 1;
  ShowWaitingRow(errorCode);
  run().trap.busy = false;
  // A hang-up that came during the wait is not kept waiting for the next key.
  ActOnHangUpSignal();
}

void ExitFatally(const std::string& message, int16_t writeBack) {
  run().trap.ending = true;
  run().trap.endMessage = message;
  // What follows is the local console's only: the caller's cursor is still where the
  // last text left it.
  RestoreCallerTerminal();
  NoteForSysop(message);
  LogFatalEnd(message, writeBack);
  AttachSysopTerminalUnlessFossil();
  console().ClearPlain();
  platform().speaker->Tone(3000, 18);
  EchoLocally(message + "\r\n");
  Delay(1000);
  DoorShutdown(writeBack);
}

void ShutDown(int16_t writeBack) {
  run().trap.ending = true;
  // Only a writeBack of 1 saves the player and the drop file; the trap's fatal exits pass 0 and
  // leave both as they were on disk.
  if (writeBack == 1) {
    SavePlayer();
    UpdateDropFile();
  }
  if (run().session.configLoaded == 1) RestoreLordDir();
  platform().files->CloseAll();
  RemoveDropFileTemp();
  run().session.configFile = -1;
  if (run().session.localMode == 0) {
    // The terminal is put in order while the line is still open to carry it. A local session has
    // no line to close.
    RestoreCallerTerminal();
    CloseComm();
  }
  console().SetLocalWindow(-1, 1, 1, 80, 25);
  console().ClearPlain();
  RefreshLocalScreen();
  StopWatching();
  run().trap.busy = false;
  run().trap.ending = false;
  EndProgram();
}

constexpr RunEnds kDoorEnds{TrapError, ExitFatally, ShutDown};

}  // namespace

void InstallDoorEnds() { run().ends = &kDoorEnds; }
