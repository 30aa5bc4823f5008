/*
 * Builds the drop file's names and lines, and interprets its driver and fairy lines.
 */
#include "lord/info_file.h"

#include "dospath/dos_path.h"

std::string InfoFileName(int node) { return "INFO." + std::to_string(node); }

std::string InfoTempName(int node) { return "INFO$$$$." + std::to_string(node); }

// Case is ignored and the word may stand anywhere in the line.
bool NamesFossilDriver(const std::string& line) {
  return UpperCase(line).find("FOSSIL") != std::string::npos;
}

bool SaysFairy(const std::string& line) { return UpperCase(line).find("YES") != std::string::npos; }

std::string FairyLine(bool fairy) { return fairy ? "FAIRY YES" : "FAIRY NO"; }

// Position is the format: each entry's place is its line number, so inserting one shifts every
// later line.
std::vector<std::string> InfoFile::Lines() const {
  return {std::to_string(recordIndex),
          std::to_string(terminal),
          "SYSOP",
          fairy,
          std::to_string(timeLeft),
          name,
          "Sysop",
          "0",
          std::to_string(comPort),
          std::to_string(baudRate),
          std::to_string(lockedRate),
          driver,
          "0",
          "1"};
}
