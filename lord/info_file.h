#pragma once

#include <cstddef>
#include <string>
#include <vector>

// INFO.<node>, LORD's drop file: 14 lines, CR LF ended, that LORD writes for the caller it
// hands to a module and that the module rewrites at the end (lines 4 and 5).
std::string InfoFileName(int node);
// The module's copy while it rewrites INFO.<node>, beside it, renamed over it at the end.
std::string InfoTempName(int node);

constexpr int kDropLines = 14;
constexpr int kDropRecordLine = 1;    // the caller's PLAYER.DAT record, from 0
constexpr int kDropTerminalLine = 2;  // above 2 the caller's terminal takes ANSI
constexpr int kDropFairyLine = 4;
constexpr int kDropTimeLeftLine = 5;
constexpr int kDropNameLine = 6;       // the player's game name
constexpr size_t kDropNameWidth = 30;  // as the module keeps it
constexpr int kDropPortLine = 9;
constexpr int kDropBaudLine = 10;
constexpr int kDropLockedRateLine = 11;
constexpr int kDropDriverLine = 12;

// Line 12: the caller is reached through the FOSSIL driver, not directly.
bool NamesFossilDriver(const std::string& line);
// Line 4: the player has a fairy.
bool SaysFairy(const std::string& line);
// Line 4 as it is written back.
std::string FairyLine(bool fairy);

// The lines of INFO.<node> as LORD writes them for a caller.
struct InfoFile {
  int recordIndex = 0;  // line 1, from 0
  int terminal = 3;     // line 2
  std::string fairy = "FAIRY NO";
  int timeLeft = 45;
  std::string name;               // line 6
  int comPort = 0;                // line 9
  long baudRate = 0;              // line 10
  long lockedRate = 0;            // line 11
  std::string driver = "FOSSIL";  // line 12
  std::vector<std::string> Lines() const;
};
