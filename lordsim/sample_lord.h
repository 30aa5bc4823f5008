#pragma once

#include <string>
#include <vector>

#include "lord/info_file.h"
#include "lord/player_dat.h"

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
// Lines of a text file, as the door reads them.
std::vector<std::string> ReadLines(const std::string& path);
void WriteTextFile(const std::string& path, const std::string& bytes);
std::string ReadTextFile(const std::string& path);

// Makes LORD/ and GORSWALD/ under root with everything a local session of `playerIndex`
// on `node` needs.
SampleLord MakeSampleLord(const std::string& root, int node = 1, int playerIndex = 0);
