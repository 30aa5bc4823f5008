#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "lord/text.h"

// The kit's one record for the run. Flags hold 1 or 0 and are tested against 1. Fixed-width
// texts are kept blank-padded to their width and used with trailing blanks removed.
struct DoorSession {
  std::string doorName;     // 30
  std::string doorVersion;  // 10
  int16_t nodeNumber = 0;
  int16_t handshake = 0;
  int16_t debugMode = 0;
  int16_t forceColorCrtc = 0;
  std::string commandTail;  // as DOS hands it over, before upper-casing

  // Configuration file.
  std::string lordDir;         // 31
  std::string igmDir;          // 31
  std::string bbsName;         // 30
  std::string sysopFirstName;  // 15
  std::string sysopLastName;   // 15
  int16_t configLoaded = 0;
  int configFile = -1;  // VORNIK.DAT, left open by ReadConfig until the game closes it

  // Drop files.
  std::string playerFilePath;  // 43
  std::string infoPath;        // 43
  int16_t playerNumber = 0;
  std::string dropName;    // 30
  std::string callerName;  // 50
  int16_t fairyFlag = 0;
  int16_t timeLeft = 0;
  int16_t ansiMode = 0;
  int16_t localMode = 0;
  int16_t comPort = 0;
  int32_t baudRate = 0;
  int32_t lockedRate = 0;
  int16_t useFossil = 0;
  int16_t portInterrupt = 0;  // the node file's PORT line: a direct port's interrupt line
  int16_t fossilAnswer = 0;   // the FOSSIL driver's answer to initialise; 6484 when one is there
  int16_t playerLoaded = 0;   // 1 once the caller's record is loaded and its name matched

  // Output.
  int16_t curFore = 3;
  int16_t curBack = 0;
  int16_t curBlink = 0;
  std::string lastKey;
  std::string crlf;
  std::array<std::string, 2> boolText;

  // Error trap.
  int16_t retryCount = 0;
  int16_t retryFlag = 0;

  // Time and status row.
  int16_t lastTimeLeft = 0;
  int16_t setMinute = 0;
  int16_t setTimeLeft = 0;
  int16_t lastShownTimeLeft = 0;
  std::string lastStatusText;
};
