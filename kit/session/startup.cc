#include <string>

#include "kit/session/config.h"
#include "kit/session/door_session.h"
#include "kit/session/drop_files.h"
#include "kit/session/player_record.h"
#include "kit/session/shutdown.h"
#include "kit/terminal/delay.h"
#include "kit/terminal/local_console.h"
#include "kit/terminal/screen_output.h"
#include "kit/terminal/serial_link.h"
#include "kit/terminal/time_status.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {

constexpr char kEsc = 27;

// The banner is kept shifted by a fixed amount so it does not read in the binary.
constexpr int kBannerShift = 3;
constexpr const char* kBanner[] = {
    "Jruvhzdog#grru#nlw#iru#Olqx{",              // Gorsewald door kit for Linux
    "Uhdglqj#wkh#urdg#wr#wkh#zrrgv1111",           // Reading the road to the woods....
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

// The number of up to `width` characters after `at`, digits only; 0 when there are none.
int16_t DigitsAfter(const std::string& tail, size_t at, size_t width) {
  int16_t value = 0;
  for (size_t i = at; i < tail.size() && i < at + width; ++i) {
    if (tail[i] < '0' || tail[i] > '9') break;
    value = static_cast<int16_t>(value * 10 + (tail[i] - '0'));
  }
  return value;
}

// The module's directory: after the first "/CP", up to the character in front of "/N".
std::string ModuleDirectory(const std::string& tail) {
  std::string rest = tail.substr(tail.find("/CP") + 3);
  size_t node = rest.find("/N");
  if (node == std::string::npos || node == 0) ErrorTrap(5);
  return rest.substr(0, node - 1);
}

void DetectAnsi() {
  CommSendString(std::string(1, kEsc) + "[6n");
  std::string reply;
  for (int tries = 1;; ++tries) {
    Delay(1000);
    while (CommCharsWaiting() == 1) reply += static_cast<char>(CommReadChar());
    if (reply.find(kEsc) != std::string::npos) {
      CommSendString(std::string(1, kEsc) + "[1;24r");
      CommSendString(std::string(1, kEsc) + "[?6h");
      return;
    }
    if (tries == 3) {
      platform().speaker->Tone(3000, 9);
      session.ansiMode = 0;
      return;
    }
  }
}

}  // namespace

void DoorStartup() {
  // The error trap is armed for the whole run: every kit failure reaches ErrorTrap.
  session.boolText = {"FALSE", "TRUE"};
  session.crlf = "\r\n";
  session.curFore = 3;
  ResetLocalScreen();

  const std::string tail = UpperCase(TrimLeft(session.commandTail));
  if (tail.find("/M") != std::string::npos) session.forceColorCrtc = 1;
  InitLocalConsole();

  if (TrimRight(session.doorName).empty() || TrimRight(session.doorVersion).empty()) {
    FatalExit("DoorName or version not defined!!!, Terminating...", 0);
  }
  for (const char* line : kBanner) LocalEcho(Unscramble(line) + session.crlf);
  Delay(1000);

  if (tail.find("/CP") == std::string::npos) {
    FatalExit("Invalid Path Data on CommandLine!!!, Terminating...", 0);
  }
  const std::string moduleDir = ModuleDirectory(tail);
  const std::string driveLetter = moduleDir.substr(0, 1);
  if (size_t at = tail.find("/N"); at != std::string::npos) {
    session.nodeNumber = DigitsAfter(tail, at + 2, 2);
  }
  if (size_t at = tail.find("/HS"); at != std::string::npos) {
    session.handshake = DigitsAfter(tail, at + 3, 1);
  }
  if (tail.find("/DB") != std::string::npos) session.debugMode = 1;

  ReadConfig(moduleDir + "\\VORNIK.DAT");
  ReadDropFile();
  // A FOSSIL session's standard streams are the caller's: the sysop's terminal is not here.
  if (session.comPort == 0 || session.useFossil != 1) AttachSysopTerminal();
  ReadNodeFile();
  session.playerFilePath = FixedText(TrimRight(session.lordDir) + "PLAYER.DAT", 43);
  LoadPlayer();
  if (UpperCase(TrimRight(session.dropName)) != UpperCase(TrimRight(player.playerName))) {
    FatalExit("Lord PLAYER.DAT Corrupt!!!, Terminating...", 0);
  }
  session.callerName = player.callerName;

  if (session.comPort == 0) {
    session.localMode = 1;
  } else {
    StartSerial();
    DetectAnsi();
  }
  if (session.ansiMode == 1) WriteColored(0, 0, 0, std::string(1, kEsc) + "[0;40;37m", 0);
  ClearScreen();
  StatusLine();

  SelectDrive(driveLetter);
  int error = platform().files->ChangeDir(moduleDir);
  if (error != 0) ErrorTrap(error);
}
