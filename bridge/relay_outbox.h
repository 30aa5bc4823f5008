#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// What the host has queued for one relay, already encoded, and where its units of more than
// one byte (control frames and doubled DLEs) lie, noted as they go in: the queue can then be
// cut between units without decoding what it holds.
namespace relay {

// Empties `bytes`, giving its room back once it has grown past what a visit's screens need:
// a paused relay leaves its connection's buffers large, and the connection may stay for
// the relay's next runs.
void Empty(std::string* bytes);

class Outbox {
 public:
  void Data(std::string_view bytes);  // data bytes, encoded here
  void Frame(
      std::string_view frame);  // one whole control frame, as relay::Control and the rest give it
  // What the connection has not taken yet.
  std::string_view Pending() const { return std::string_view(bytes_).substr(head_); }
  bool empty() const { return head_ == bytes_.size(); }
  size_t size() const { return bytes_.size() - head_; }
  void Sent(size_t count);
  // Keeps of what is pending only the rest of the unit that has begun to go out.
  void KeepUnitBegun();
  void Clear();

 private:
  struct Unit {
    uint64_t begin, end;  // offsets in everything ever queued
  };
  void Note(size_t at, size_t length);  // a unit at bytes_[at]

  std::string bytes_;
  size_t head_ = 0;         // bytes_ before it have gone out
  uint64_t sent_ = 0;       // offset of bytes_[head_]
  std::deque<Unit> units_;  // the longer units not wholly sent, in order
};

}  // namespace relay
