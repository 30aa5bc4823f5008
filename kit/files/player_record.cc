#include "kit/files/player_record.h"

#include "kit/files/shared_files.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// The file at the path is not the one the record was read from: writing there would put the
// caller's record into another file (one a link leads to), and leave the one read unsaved.
[[noreturn]] void ReplacedRecordFile(const std::string& path, FileHandle file) {
  CloseFile(file);
  const std::string there = WhatStandsAt(path);
  FatalExit(path + " is not the file read at start-up (" +
                (there.empty() ? "another file is there now" : "now " + there) +
                "): the player was not saved!!!, Terminating...",
            0);
}

}  // namespace

void RecordFileOp(RecordOp op, const std::string& path, int16_t recordNumber, int keySize,
                  int dataSize, std::string& keyPart, std::string& dataPart,
                  std::optional<FileIdentity>* identity) {
  const int recordSize = keySize + dataSize;
  FileSystem& files = *platform().files;
  // Records are read and written whole by offset: the file needs no record length.
  FileHandle file = OpenShared(path, OpenMode::kRecords);
  if (identity != nullptr) {
    FileIdentity opened;
    RetryWhileTrapAsks([&] { return files.Identify(file, &opened); });
    if (op == RecordOp::kRead) {
      *identity = opened;
    } else if (identity->has_value() && !(opened == **identity)) {
      ReplacedRecordFile(path, file);
    }
  }
  int64_t size = 0;
  RetryWhileTrapAsks([&] { return files.Size(file, &size); });
  const int64_t records = RecordCount(size, recordSize);
  const int64_t offset = int64_t{recordNumber - 1} * recordSize;
  if (recordNumber <= 0) {
    ErrorTrap(dos_error::kBadRecordNumber);
  } else if (op == RecordOp::kRead) {
    keyPart.clear();
    dataPart.clear();
    std::string bytes;
    if (recordNumber <= records && RetryWhileTrapAsks([&] {
          return files.ReadAt(file, offset, static_cast<size_t>(recordSize), &bytes);
        })) {
      // A short last record reads its missing bytes as zeros.
      bytes.resize(static_cast<size_t>(recordSize), '\0');
      keyPart = bytes.substr(0, static_cast<size_t>(keySize));
      dataPart = bytes.substr(static_cast<size_t>(keySize));
    }
  } else {
    const std::string bytes = FixedText(keyPart, static_cast<size_t>(keySize)) +
                              FixedText(dataPart, static_cast<size_t>(dataSize));
    auto writeRecord = [&] {
      int error = files.WriteAt(file, offset, bytes);
      return error != 0 ? error : files.Sync(file);
    };
    // A write that failed is made again at once, whole, so one that stopped part-way is not
    // left half old, half new; a refusal is waited out and the write made again; a save
    // that cannot be made at all ends through the trap, with its code in VORNIK.ERR.
    RetryWhileTrapAsks([&] {
      int error = writeRecord();
      return error != 0 ? writeRecord() : 0;
    });
  }
  CloseFile(file);
}

void LoadPlayer() {
  std::string key;
  std::string data;
  RecordFileOp(RecordOp::kRead, TrimRight(run().session.playerFilePath), run().session.playerNumber,
               kKeyPartSize, kDataPartSize, key, data, &run().playerFile);
  int error = DecodePlayer(key, data, &run().player);
  if (error != 0) ErrorTrap(error);
}

void SavePlayer() {
  std::string key;
  std::string data;
  int error = EncodePlayer(run().player, &key, &data);
  if (error != 0) {
    ErrorTrap(error);
    return;
  }
  RecordFileOp(RecordOp::kWrite, TrimRight(run().session.playerFilePath),
               run().session.playerNumber, kKeyPartSize, kDataPartSize, key, data,
               &run().playerFile);
  run().playerSaved = true;
}

bool DropNameMatchesPlayer() {
  return UpperCase(TrimRight(run().session.dropName)) ==
         UpperCase(TrimRight(run().player.playerName));
}
