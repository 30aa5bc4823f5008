/*
 * Converts a character record between its two on-disk byte strings and PlayerRecord. DataFields
 * walks the data part once for three codecs: Decoder consumes bytes, Encoder appends them and
 * Padder only normalises texts. The name goes through the same codecs separately, as the key part.
 * Because one walk serves reading and writing, its order is the disk layout.
 */
#include "lord/player_dat.h"

#include <cmath>

#include "dospath/dos_errors.h"
#include "lord/text.h"

namespace {

// Reads the data part field by field, in record order.
class Decoder {
 public:
  // Holds a reference, so the string must outlive the decoder.
  explicit Decoder(const std::string& bytes) : bytes_(bytes) {}
  void Text(std::string& field, size_t width) {
    // The stored length may exceed the width, so it is clamped below; the position still advances
    // by the full width, keeping later fields aligned.
    size_t length = Byte();
    std::string area = bytes_.substr(pos_, width);
    pos_ += width;
    field = FixedText(area.substr(0, std::min(length, width)), width);
  }
  void Int16(int16_t& field) { field = static_cast<int16_t>(Unsigned(2)); }
  void Int32(int32_t& field) { field = static_cast<int32_t>(Unsigned(4)); }
  void Byte(int16_t& field) { field = static_cast<int16_t>(Byte()); }

 private:
  // Going through uint8_t keeps bytes above 127 from turning negative.
  size_t Byte() { return static_cast<uint8_t>(bytes_[pos_++]); }
  uint32_t Unsigned(int size) {
    uint32_t value = 0;
    // Low byte first: bytes 44 and 1 give 44 + 256 = 300.
    for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  const std::string& bytes_;
  size_t pos_ = 0;
};

class Encoder {
 public:
  void Text(const std::string& field, size_t width) {
    std::string value = FixedText(field, width);
    // The length leaves out trailing blanks, though the full width follows: "Bob" in 20 writes 3,
    // then 20 characters.
    bytes_ += static_cast<char>(TrimRight(value).size());
    bytes_ += value;
  }
  void Int16(int16_t field) { Unsigned(static_cast<uint16_t>(field), 2); }
  void Int32(int32_t field) { Unsigned(static_cast<uint32_t>(field), 4); }
  void Byte(int16_t field) {
    // A bad value is remembered, not thrown; its low byte is still written, so the layout holds
    // until EncodePlayer checks ok().
    if (field < 0 || field > 255) ok_ = false;
    bytes_ += static_cast<char>(field & 0xFF);
  }
  bool ok() const { return ok_; }
  std::string& bytes() { return bytes_; }

 private:
  void Unsigned(uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes_ += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  std::string bytes_;
  bool ok_ = true;
};

// Gives each text its width and leaves the numbers.
class Padder {
 public:
  void Text(std::string& field, size_t width) { field = FixedText(field, width); }
  void Int16(int16_t&) {}
  void Int32(int32_t&) {}
  void Byte(int16_t&) {}
};

// One byte of the key part is the length.
constexpr size_t kPlayerNameWidth = kKeyPartSize - 1;

// One walk over the data part's fields serves every direction.
template <typename Codec, typename Record>
void DataFields(Codec& c, Record& r) {
  // Moving, adding or resizing a field here shifts all that follow and must keep the total at
  // kDataPartSize.
  c.Text(r.callerName, 50);
  c.Int16(r.hitPoints);
  c.Int16(r.word74);
  c.Int16(r.word76);
  c.Int16(r.maxHitPoints);
  c.Int16(r.weaponNumber);
  c.Text(r.text82, 20);
  c.Int16(r.word103);
  c.Int16(r.word105);
  c.Int16(r.word107);
  c.Int32(r.gold);
  c.Int32(r.bank);
  c.Int16(r.defense);
  c.Int16(r.strength);
  c.Int16(r.charm);
  c.Int16(r.word123);
  c.Int16(r.word125);
  c.Int16(r.level);
  c.Int16(r.word129);
  c.Text(r.armourName, 20);
  c.Int16(r.armourNumber);
  c.Byte(r.deathCode);
  c.Byte(r.byte155);
  c.Int16(r.gems);
  c.Int32(r.experience);
  c.Byte(r.byte162);
  c.Byte(r.byte163);
  c.Int16(r.word164);
  c.Int16(r.lays);
  c.Int16(r.word168);
  c.Byte(r.byte170);
  c.Int16(r.word171);
  c.Text(r.text173, 5);
  c.Byte(r.byte179);
  c.Int16(r.hsFlag);
  c.Text(r.text182, 25);
  c.Int16(r.word208);
  c.Int16(r.kids);
  c.Int16(r.timesWon);
  c.Byte(r.byte214);
  c.Byte(r.byte215);
  c.Byte(r.byte216);
  c.Byte(r.byte217);
  c.Byte(r.byte218);
  c.Byte(r.byte219);
  c.Byte(r.byte220);
  c.Int16(r.word221);
  c.Int32(r.long223);
  c.Int16(r.word227);
  c.Int16(r.word229);
  c.Byte(r.byte231);
  c.Byte(r.byte232);
  c.Byte(r.byte233);
  c.Byte(r.byte234);
  c.Byte(r.byte235);
}

}  // namespace

int DecodePlayer(const std::string& keyPart, const std::string& dataPart, PlayerRecord* record) {
  if (keyPart.empty()) return dos_error::kIllegalFunction;
  std::string key = keyPart;
  key.resize(kKeyPartSize, '\0');
  std::string data = dataPart;
  // Short data is zero-filled, so the unchecked reads stay in bounds and absent numbers become 0;
  // extra bytes are dropped.
  data.resize(kDataPartSize, '\0');
  Decoder keyDecoder(key);
  keyDecoder.Text(record->playerName, kPlayerNameWidth);
  Decoder dataDecoder(data);
  DataFields(dataDecoder, *record);
  return 0;
}

int EncodePlayer(const PlayerRecord& record, std::string* keyPart, std::string* dataPart) {
  Encoder key;
  key.Text(record.playerName, kPlayerNameWidth);
  Encoder data;
  DataFields(data, record);
  // Checked before either output is assigned, so a failure leaves the caller's strings untouched.
  if (!data.ok()) return dos_error::kIllegalFunction;
  *keyPart = key.bytes();
  *dataPart = data.bytes();
  return 0;
}

void PadTexts(PlayerRecord* record) {
  Padder padder;
  padder.Text(record->playerName, kPlayerNameWidth);
  DataFields(padder, *record);
}

int64_t RecordCount(int64_t fileSize, int recordSize) {
  // With 236-byte records, 354 bytes (1.5) count as 2 and 590 (2.5) also as 2, under the default
  // rounding mode.
  return static_cast<int64_t>(
      std::nearbyint(static_cast<double>(fileSize) / static_cast<double>(recordSize)));
}
