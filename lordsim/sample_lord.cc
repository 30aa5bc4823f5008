/*
 * Writes and reads the files of a LORD set-up, and makes a complete sample one. All of them pass
 * through WriteTextFile and ReadTextFile as plain bytes: texts are joined from lines or split into
 * them, player records are a key part and a data part laid end to end. A file that cannot be
 * opened for writing throws, while one that cannot be opened for reading comes back empty, so
 * callers who care must look for it first.
 */
#include "lordsim/sample_lord.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "lord/node_file.h"
#include "lord/text.h"
#include "lord/text_lines.h"
#include "lord/vornik_dat.h"

namespace {

// The fighting values grow with the level: level 3 gives 60 of 75 hit points, defense 15 and
// strength 30.
PlayerRecord Character(const std::string& name, const std::string& caller, int16_t level,
                       int32_t gold, int32_t bank, int32_t experience) {
  PlayerRecord p;
  p.playerName = name;
  p.callerName = caller;
  p.hitPoints = static_cast<int16_t>(20 * level);
  p.maxHitPoints = static_cast<int16_t>(25 * level);
  p.weaponNumber = level;
  p.text82 = "Short Sword";
  p.gold = gold;
  p.bank = bank;
  p.defense = static_cast<int16_t>(5 * level);
  p.strength = static_cast<int16_t>(10 * level);
  p.charm = 3;
  p.level = level;
  p.armourName = "Leather Vest";
  p.armourNumber = level;
  p.gems = 2;
  p.experience = experience;
  p.lays = 1;
  p.kids = 0;
  p.timesWon = 0;
  p.byte214 = 1;
  p.long223 = 123456;
  // Has to come after the last text is set, so that it covers them all.
  PadTexts(&p);
  return p;
}

}  // namespace

std::vector<PlayerRecord> SamplePlayers() {
  return {Character("Bob", "Bob Woodsman", 1, 1500, 800, 1234),
          Character("Lady Grey", "Greta Grey", 3, 60, 0, 9000),
          Character("Ranger Tom", "Tom Ranger", 2, 25, 5000, 400)};
}

void WriteTextFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  return SplitTextLines(ReadTextFile(path));
}

void WritePlayers(const std::string& path, const std::vector<PlayerRecord>& players) {
  std::string bytes;
  for (const PlayerRecord& p : players) {
    std::string key;
    std::string data;
    // The file is written only after the loop, so a record that fails to encode leaves an existing
    // file as it was.
    if (EncodePlayer(p, &key, &data) != 0) throw std::runtime_error("bad sample record");
    bytes += key + data;
  }
  WriteTextFile(path, bytes);
}

std::vector<PlayerRecord> ReadPlayers(const std::string& path) {
  std::string bytes = ReadTextFile(path);
  // As the door counts them: a last record of at least half the size is one, its missing
  // bytes zeros.
  const auto records =
      static_cast<size_t>(RecordCount(static_cast<int64_t>(bytes.size()), kRecordSize));
  // This works both ways: it fills up a short last record or drops a tail too small to count, so
  // the loop below meets whole records only.
  bytes.resize(records * kRecordSize, '\0');
  std::vector<PlayerRecord> players;
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    PlayerRecord p;
    // The key part comes first, in the order WritePlayers lays them down.
    DecodePlayer(bytes.substr(at, kKeyPartSize), bytes.substr(at + kKeyPartSize, kDataPartSize),
                 &p);
    players.push_back(p);
  }
  return players;
}

void WriteInfoFile(const std::string& lordDir, int node, const InfoFile& info) {
  WriteTextFile(lordDir + "/" + InfoFileName(node), JoinTextLines(info.Lines()));
}

void WriteNodeFile(const std::string& lordDir, int node, int portValue) {
  WriteTextFile(lordDir + "/" + NodeFileName(node), NodeFileText(node, portValue));
}

// igmDir is where the file goes and igmDirLine is what its second line says, so the two can be
// given in different forms.
void WriteConfig(const std::string& igmDir, const std::string& lordDir,
                 const std::string& igmDirLine) {
  WriteTextFile(
      igmDir + "/" + kVornikDatName,
      JoinTextLines(VornikDat{lordDir, igmDirLine, "The Gorsewald Lodge", "Sam", "Sysop"}.Lines()));
}

SampleLord MakeSampleLord(const std::string& root, int node, int playerIndex) {
  SampleLord lord;
  lord.lordDir = root + "/LORD";
  lord.igmDir = root + "/GORSWALD";
  lord.node = node;
  lord.players = SamplePlayers();
  // The directories must exist before the writers run, since opening a file does not create its
  // directory.
  std::filesystem::create_directories(lord.lordDir);
  std::filesystem::create_directories(lord.igmDir);
  WritePlayers(lord.lordDir + "/" + kPlayerDatName, lord.players);
  InfoFile info;
  info.recordIndex = playerIndex;
  // playerIndex counts from 0. One outside the sample players makes at() throw, with the
  // directories and PLAYER.DAT already made.
  info.name = TrimRight(lord.players.at(static_cast<size_t>(playerIndex)).playerName);
  WriteInfoFile(lord.lordDir, node, info);
  WriteNodeFile(lord.lordDir, node, 4);
  WriteConfig(lord.igmDir, lord.lordDir, lord.igmDir);
  return lord;
}
