#pragma once

#include <string>
#include <vector>

#include "kit/session/player_record.h"

// The 14 lines of LORD's drop file INFO.<node>.
struct InfoFile {
  int recordIndex = 0;  // line 1, from 0
  int terminal = 3;     // line 2, above 2 is ANSI
  std::string fairy = "FAIRY NO";
  int timeLeft = 45;
  std::string name;               // line 6, the player's game name
  int comPort = 0;                // line 9
  long baudRate = 0;              // line 10
  long lockedRate = 0;            // line 11
  std::string driver = "FOSSIL";  // line 12
  std::vector<std::string> Lines() const;
};

// A LORD set-up on disk: LORD's directory with PLAYER.DAT, INFO.<node> and NODE<node>.DAT,
// and the module's directory with VORNIK.DAT.
struct SampleLord {
  std::string lordDir;  // Linux form, without a final separator
  std::string igmDir;
  int node = 1;
  std::vector<PlayerRecord> players;
};

std::vector<PlayerRecord> SamplePlayers();
void WritePlayers(const std::string& path, const std::vector<PlayerRecord>& players);
std::vector<PlayerRecord> ReadPlayers(const std::string& path);
void WriteInfoFile(const std::string& lordDir, int node, const InfoFile& info);
void WriteNodeFile(const std::string& lordDir, int node, int portValue);
void WriteConfig(const std::string& igmDir, const std::string& lordDir,
                 const std::string& igmDirLine);
// Lines of a text file, CR LF or LF ended.
std::vector<std::string> ReadLines(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& bytes);
std::string ReadTextFile(const std::string& path);

// Makes LORD/ and GORSWALD/ under root with everything a local session of `playerIndex`
// on `node` needs.
SampleLord MakeSampleLord(const std::string& root, int node = 1, int playerIndex = 0);
