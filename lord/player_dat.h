#pragma once

#include <cstdint>
#include <string>

// PLAYER.DAT, in LORD's directory, holds LORD's characters.
constexpr const char* kPlayerDatName = "PLAYER.DAT";

// The caller's LORD character: one 236-byte PLAYER.DAT record, field by field in record
// order. Texts are kept blank-padded to their width; byte fields are held in 16 bits.
struct PlayerRecord {
  std::string playerName;  // text 20, offset 0 (the key part)
  std::string callerName;  // text 50, offset 21
  int16_t hitPoints = 0;   // 72
  int16_t word74 = 0;
  int16_t word76 = 0;
  int16_t maxHitPoints = 0;  // 78
  int16_t weaponNumber = 0;  // 80
  std::string text82;        // text 20
  int16_t word103 = 0;
  int16_t word105 = 0;
  int16_t word107 = 0;
  int32_t gold = 0;      // 109
  int32_t bank = 0;      // 113
  int16_t defense = 0;   // 117
  int16_t strength = 0;  // 119
  int16_t charm = 0;     // 121
  int16_t word123 = 0;
  int16_t word125 = 0;
  int16_t level = 0;  // 127
  int16_t word129 = 0;
  std::string armourName;    // text 20, offset 131
  int16_t armourNumber = 0;  // 152
  int16_t deathCode = 0;     // byte 154
  int16_t byte155 = 0;
  int16_t gems = 0;        // 156
  int32_t experience = 0;  // 158
  int16_t byte162 = 0;
  int16_t byte163 = 0;
  int16_t word164 = 0;
  int16_t lays = 0;  // 166
  int16_t word168 = 0;
  int16_t byte170 = 0;
  int16_t word171 = 0;
  std::string text173;  // text 5
  int16_t byte179 = 0;
  int16_t hsFlag = 0;   // 180
  std::string text182;  // text 25
  int16_t word208 = 0;
  int16_t kids = 0;      // 210
  int16_t timesWon = 0;  // 212
  int16_t byte214 = 0;
  int16_t byte215 = 0;
  int16_t byte216 = 0;
  int16_t byte217 = 0;
  int16_t byte218 = 0;
  int16_t byte219 = 0;
  int16_t byte220 = 0;
  int16_t word221 = 0;
  int32_t long223 = 0;
  int16_t word227 = 0;
  int16_t word229 = 0;
  int16_t byte231 = 0;
  int16_t byte232 = 0;
  int16_t byte233 = 0;
  int16_t byte234 = 0;
  int16_t byte235 = 0;
};

constexpr int kKeyPartSize = 21;  // the player's name: its length, then 20 characters
constexpr int kDataPartSize = 215;
constexpr int kRecordSize = kKeyPartSize + kDataPartSize;

// The record's two parts as they stand on disk. Decoding fails (answers a DOS error number)
// on an empty key part; encoding fails with 5 on a byte field outside 0-255.
int DecodePlayer(const std::string& keyPart, const std::string& dataPart, PlayerRecord* record);
int EncodePlayer(const PlayerRecord& record, std::string* keyPart, std::string* dataPart);

// Each text of the record cut or blank-padded to its width, as a decoded record holds it.
void PadTexts(PlayerRecord* record);

// Records in a file of that size: the length over the record size, to the nearest whole
// number (a half to the even one), so a short last record counts when it is half there.
int64_t RecordCount(int64_t fileSize, int recordSize);
