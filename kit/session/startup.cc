#include "kit/session/startup.h"

#include <cstdint>
#include <string>

#include "kit/files/config.h"
#include "kit/files/drop_files.h"
#include "kit/files/player_record.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/run/run_ends.h"
#include "kit/run/sysop_notes.h"
#include "kit/terminal/delay.h"
#include "kit/terminal/local_console.h"
#include "kit/terminal/screen_output.h"
#include "kit/terminal/serial_link.h"
#include "kit/terminal/terminal_owner.h"
#include "kit/terminal/time_status.h"
#include "kit/watch/console_watch.h"
#include "lord/command_tail.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {

constexpr char kEsc = 27;

// The banner is kept shifted by a fixed amount so it does not read in the binary.
constexpr int kBannerShift = 3;
constexpr const char* kBanner[] = {
    "Jruvhzdog#grru#nlw#iru#Olqx{",       // Gorsewald door kit for Linux
    "Uhdglqj#wkh#urdg#wr#wkh#zrrgv1111",  // Reading the road to the woods....
};

std::string Unscramble(const char* text) {
  std::string plain;
  for (const char* c = text; *c != '\0'; ++c) plain += static_cast<char>(*c - kBannerShift);
  return plain;
}

void ResetLocalScreen() {
  VideoMemory& video = platform().video;
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    for (int column = 1; column <= VideoMemory::kColumns; ++column) video.Put(row, column, ' ', 7);
  }
  video.cursorShown = false;
}

// Milliseconds of the day, for measuring a wait by the clock.
int64_t MillisecondOfDay() {
  const LocalTime now = platform().clock->Now();
  return ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
}

int64_t MillisecondsSince(int64_t start) {
  constexpr int64_t kDay = 86400000;
  return (MillisecondOfDay() - start + kDay) % kDay;  // across midnight too
}

// Each try waits up to a second for the reply, and ends as soon as it holds an ESC.
void DetectAnsi() {
  constexpr int kTryMs = 1000;
  CommSendString(std::string(1, kEsc) + "[6n");
  // Only whether the reply holds an ESC matters; keeping no more bounds a flooding caller.
  bool answered = false;
  for (int tries = 1;; ++tries) {
    const int64_t start = MillisecondOfDay();
    for (;;) {
      while (CommCharsWaiting() == 1) answered = CommReadChar() == kEsc || answered;
      const int64_t left = kTryMs - MillisecondsSince(start);
      if (answered || left <= 0) break;
      WaitForCaller(static_cast<int>(left));
    }
    if (answered) {
      SetCallerScrollRegion();
      return;
    }
    if (tries == 3) {
      platform().speaker->Tone(3000, 9);
      run().session.ansiMode = 0;
      return;
    }
  }
}

}  // namespace

void DoorStartup() {
  // The error trap is armed for the whole run: every kit failure reaches ErrorTrap.
  run().session.boolText = {"FALSE", "TRUE"};
  run().session.crlf = "\r\n";
  run().session.curFore = 3;
  ResetLocalScreen();

  const CommandTail tail = ParseCommandTail(run().session.commandTail);
  if (tail.forceColorCrtc == 1) run().session.forceColorCrtc = 1;
  InitLocalConsole();

  if (TrimRight(run().session.doorName).empty() || TrimRight(run().session.doorVersion).empty()) {
    FatalExit("DoorName or version not defined!!!, Terminating...", 0);
  }
  for (const char* line : kBanner) LocalEcho(Unscramble(line) + run().session.crlf);
  Delay(1000);

  if (!tail.hasPath) FatalExit("Invalid Path Data on CommandLine!!!, Terminating...", 0);
  // No "/N" behind "/CP" leaves nothing to cut the directory out of.
  if (!tail.pathCut) ErrorTrap(dos_error::kIllegalFunction);
  const std::string& moduleDir = tail.moduleDir;
  run().session.nodeNumber = tail.nodeNumber;
  run().session.handshake = tail.handshake;
  run().session.debugMode = tail.debugMode;
  StartWatching(moduleDir, run().session.nodeNumber);

  ReadConfig(moduleDir + "\\VORNIK.DAT");
  ReadDropFile();
  // A FOSSIL session's standard streams are the caller's: the sysop's terminal is not here.
  AttachSysopTerminalUnlessFossil();
  ReadNodeFile();
  run().session.playerFilePath = FixedText(TrimRight(run().session.lordDir) + "PLAYER.DAT", 43);
  LoadPlayer();
  if (!DropNameMatchesPlayer()) {
    FatalExit("Lord PLAYER.DAT Corrupt!!!, Terminating...", 0);
  }
  run().session.callerName = run().player.callerName;
  run().session.playerLoaded = 1;

  if (run().session.comPort == 0) {
    run().session.localMode = 1;
  } else {
    StartSerial();
    DetectAnsi();
  }
  if (run().session.ansiMode == 1) WriteColored(0, 0, 0, std::string(1, kEsc) + "[0;40;37m", 0);
  ClearScreen();
  StatusLine();

  SelectDrive(moduleDir.substr(0, 1));
  int error = platform().files->ChangeDir(moduleDir);
  if (error != 0) ErrorTrap(error);
  StartupFinished();
}
