#include "kit/session/startup.h"

#include <cstdint>
#include <string>

#include "kit/files/config.h"
#include "kit/files/drop_files.h"
#include "kit/files/player_record.h"
#include "kit/line/console_watch.h"
#include "kit/line/delay.h"
#include "kit/line/serial_link.h"
#include "kit/line/terminal_owner.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_output.h"
#include "kit/screen/time_status.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "lord/command_tail.h"
#include "lord/player_dat.h"
#include "lord/vornik_dat.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hang_up.h"
#include "platform/node_lock.h"
#include "platform/node_sockets.h"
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
int64_t MillisecondOfDayNow() { return MillisecondOfDay(platform().clock->Now()); }

int64_t MillisecondsSince(int64_t start) {
  constexpr int64_t kDay = 86400000;
  return (MillisecondOfDayNow() - start + kDay) % kDay;  // across midnight too
}

// Each try waits up to a second for the reply, and ends as soon as a whole report is in.
void DetectAnsi() {
  constexpr int kTryMs = 1000;
  CommSendString(std::string(1, kEsc) + "[6n");
  // Only whether the reply holds an ESC matters; keeping no more bounds a flooding caller.
  // Once the ESC is in, the rest of the report is read up to its final R (within the try),
  // so a reply split on the line leaves nothing behind to be taken for keys.
  bool answered = false;
  bool reportEnded = false;
  for (int tries = 1;; ++tries) {
    const int64_t start = MillisecondOfDayNow();
    for (;;) {
      while (CommCharsWaiting() == 1) {
        const int16_t c = CommReadChar();
        reportEnded = (answered && c == 'R') || reportEnded;
        answered = c == kEsc || answered;
      }
      const int64_t left = kTryMs - MillisecondsSince(start);
      if (reportEnded || left <= 0) break;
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

void LocalScreen(const CommandTail& tail) {
  run().session.boolText = {"FALSE", "TRUE"};
  run().session.crlf = "\r\n";
  run().session.curFore = 3;
  ResetLocalScreen();
  if (tail.forceColorCrtc == 1) run().session.forceColorCrtc = 1;
  console().InitLocalConsole(run().session.forceColorCrtc);
}

void Banner(const CommandTail&) {
  if (TrimRight(run().session.doorName).empty() || TrimRight(run().session.doorVersion).empty()) {
    FatalExit("DoorName or version not defined!!!, Terminating...", 0);
  }
  for (const char* line : kBanner) EchoLocally(Unscramble(line) + run().session.crlf);
  Delay(1000);
}

void CommandLine(const CommandTail& tail) {
  if (!tail.hasPath) FatalExit("Invalid Path Data on CommandLine!!!, Terminating...", 0);
  // No "/N" behind "/CP" leaves nothing to cut the directory out of.
  if (!tail.pathCut) ErrorTrap(dos_error::kIllegalFunction);
  run().session.nodeNumber = tail.nodeNumber;
  run().session.handshake = tail.handshake;
  run().session.debugMode = tail.debugMode;
}

void Watch(const CommandTail& tail) { StartWatching(tail.moduleDir, run().session.nodeNumber); }

// Another door on this node would write the same drop file and record: whoever came last
// would undo the other's visit. Nothing of LORD's has been read yet. A lock that cannot be
// taken could not keep the other door out either, so it ends the run the same way.
void NodeLockStep(const CommandTail& tail) {
  NodeLock* lock = platform().nodeLock;
  if (lock == nullptr) return;
  const std::string node = std::to_string(run().session.nodeNumber);
  switch (lock->Take(NodesDirPath(tail.moduleDir), run().session.nodeNumber)) {
    case NodeLock::Outcome::kTaken:
    case NodeLock::Outcome::kNoModuleDir:  // the configuration's step tells what is missing
      return;
    case NodeLock::Outcome::kHeldByAnother:
      FatalExit("Node " + node + " is already in a visit!!!, Terminating...", 0);
    case NodeLock::Outcome::kUnavailable:
      FatalExit("Node " + node + "'s lock " + NodesDirPath(tail.moduleDir) + "/" +
                    NodeLockName(run().session.nodeNumber) + " cannot be taken (" +
                    lock->problem() + ")!!!, Terminating...",
                0);
  }
}

void Config(const CommandTail& tail) { ReadConfig(VornikDatPath(tail.moduleDir)); }

void DropFile(const CommandTail&) { ReadDropFile(); }

// A FOSSIL session's standard streams are the caller's: the sysop's terminal is not here.
void SysopTerminal(const CommandTail&) { AttachSysopTerminalUnlessFossil(); }

void NodeFile(const CommandTail&) { ReadNodeFile(); }

void Player(const CommandTail&) {
  run().session.playerFilePath = PathField(run().session.lordDir, kPlayerDatName);
  LoadPlayer();
  if (!DropNameMatchesPlayer()) {
    FatalExit("Lord PLAYER.DAT Corrupt!!!, Terminating...", 0);
  }
  run().session.callerName = run().player.callerName;
  run().session.playerLoaded = 1;
}

void CallerLine(const CommandTail&) {
  if (run().session.comPort == 0) {
    run().session.localMode = 1;
  } else {
    StartSerial();
    DetectAnsi();
  }
}

void FirstScreen(const CommandTail&) {
  if (run().session.ansiMode == 1) WriteColored(0, 0, 0, std::string(1, kEsc) + "[0;40;37m", 0);
  ClearScreen();
  StatusLine();
}

void ModuleDir(const CommandTail& tail) {
  // Every drive letter stands for the root of the one file system: only the directory changes.
  int error = platform().files->ChangeDir(tail.moduleDir);
  if (error != 0) ErrorTrap(error);
}

constexpr StartupStep kSteps[] = {
    {StartupStepId::kLocalScreen, LocalScreen}, {StartupStepId::kBanner, Banner},
    {StartupStepId::kCommandLine, CommandLine}, {StartupStepId::kWatch, Watch},
    {StartupStepId::kNodeLock, NodeLockStep},   {StartupStepId::kConfig, Config},
    {StartupStepId::kDropFile, DropFile},       {StartupStepId::kSysopTerminal, SysopTerminal},
    {StartupStepId::kNodeFile, NodeFile},       {StartupStepId::kPlayer, Player},
    {StartupStepId::kCallerLine, CallerLine},   {StartupStepId::kFirstScreen, FirstScreen},
    {StartupStepId::kModuleDir, ModuleDir},
};

}  // namespace

std::span<const StartupStep> StartupSteps() { return kSteps; }

// A hang-up ends start-up as soon as the step it came in returns; one that came while the
// record was being loaded came before it, so nothing is saved.
void DoorStartup() {
  const CommandTail tail = ParseCommandTail(run().session.commandTail);
  for (const StartupStep& step : StartupSteps()) {
    const bool loadedBefore = run().session.playerLoaded == 1;
    step.run(tail);
    if (!loadedBefore && HangUpSignalled()) HungUpDuringStartup();
    ActOnHangUpSignal();
  }
  StartupFinished();
}
