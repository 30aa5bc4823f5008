// A PLAYER.DAT record as it may be on disk: decoded, encoded and decoded again.
#include <string>

#include "kit/files/player_record.h"
#include "tests/fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = Bytes(data, size);
  const std::string key = bytes.substr(0, kKeyPartSize);
  const std::string rest = size > kKeyPartSize ? bytes.substr(kKeyPartSize) : std::string();
  PlayerRecord record;
  if (DecodePlayer(key, rest, &record) != 0) return 0;
  std::string keyPart;
  std::string dataPart;
  if (EncodePlayer(record, &keyPart, &dataPart) != 0) return 0;
  if (keyPart.size() != kKeyPartSize || dataPart.size() != kDataPartSize) __builtin_trap();
  // What is written back reads as what was read.
  PlayerRecord again;
  if (DecodePlayer(keyPart, dataPart, &again) != 0) __builtin_trap();
  std::string keyAgain;
  std::string dataAgain;
  if (EncodePlayer(again, &keyAgain, &dataAgain) != 0) __builtin_trap();
  if (keyAgain != keyPart || dataAgain != dataPart) __builtin_trap();
  return 0;
}
