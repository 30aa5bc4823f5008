#pragma once

#include <cstdint>
#include <string>

#include "lord/player_dat.h"

enum class RecordOp { kRead, kWrite };
// One operation on record n of a file of fixed records made of a key and a data part.
void RecordFileOp(RecordOp op, const std::string& path, int16_t recordNumber, int keySize,
                  int dataSize, std::string& keyPart, std::string& dataPart);

void LoadPlayer();
void SavePlayer();

// The drop file's name and the record's, trimmed and upper-cased, are the same.
bool DropNameMatchesPlayer();
