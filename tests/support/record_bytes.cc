/*
 * Reads numbers out of record bytes and converts whole player records, noting a test failure when
 * a conversion reports an error.
 */
#include "tests/support/record_bytes.h"

#include <gtest/gtest.h>

int64_t LittleEndian(const std::string& bytes, int offset, int width) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i)
    value |= uint32_t{static_cast<uint8_t>(bytes[offset + i])} << (8 * i);
  // The cast brings the sign back: bytes FF FF add up to 65535 and return -1, while a single FF
  // stays 255.
  if (width == 2) return static_cast<int16_t>(value);
  if (width == 4) return static_cast<int32_t>(value);
  return value;
}

PlayerRecord Decode(const std::string& record) {
  PlayerRecord p;
  // The key part comes first in the record, the order in which Encode joins them.
  EXPECT_EQ(DecodePlayer(record.substr(0, kKeyPartSize), record.substr(kKeyPartSize), &p), 0);
  return p;
}

std::string Encode(const PlayerRecord& p) {
  std::string key;
  std::string data;
  EXPECT_EQ(EncodePlayer(p, &key, &data), 0);
  EXPECT_EQ(key.size(), size_t{kKeyPartSize});
  EXPECT_EQ(data.size(), size_t{kDataPartSize});
  return key + data;
}
