#pragma once

#include <cstdint>
#include <string>

// What the command tail says: with leading blanks removed and a-z upper-cased, switches
// are found anywhere in it.
struct CommandTail {
  bool hasPath = false;        // "/CP" is there
  bool pathCut = false;        // a "/N" after it leaves a directory to cut out
  std::string moduleDir;       // after "/CP", up to the character in front of "/N"
  int16_t nodeNumber = 0;      // "/N" and up to two digits
  bool nodeGiven = false;      // a digit follows "/N"
  bool nodeCut = false;        // and more than two: a third is not read
  int16_t handshake = 0;       // "/HS" and one digit
  int16_t debugMode = 0;       // "/DB"
  int16_t forceColorCrtc = 0;  // "/M"
};

CommandTail ParseCommandTail(const std::string& raw);
