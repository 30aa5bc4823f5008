#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lord/player_dat.h"
#include "platform/files.h"

enum class RecordOp { kRead, kWrite };
// One operation on record n of a file of fixed records made of a key and a data part. With
// `identity`, a read tells which file it read, and a write goes only into that same file
// once one is known: a file put in its place meanwhile (a link exchanged in, a copy renamed
// over it) is not written, and the run ends saying so.
void RecordFileOp(RecordOp op, const std::string& path, int16_t recordNumber, int keySize,
                  int dataSize, std::string& keyPart, std::string& dataPart,
                  std::optional<FileIdentity>* identity = nullptr);

void LoadPlayer();
void SavePlayer();

// The drop file's name and the record's, trimmed and upper-cased, are the same.
bool DropNameMatchesPlayer();
