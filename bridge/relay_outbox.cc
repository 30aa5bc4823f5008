/*
 * Holds encoded bytes until the connection takes them. Units are recorded by offsets that keep
 * counting, so Sent can move the stored bytes down without adjusting units_.
 */
#include "bridge/relay_outbox.h"

#include "bridge/relay_framing.h"

namespace relay {

namespace {

constexpr size_t kRoomKept = 16 * 1024;

}  // namespace

void Empty(std::string* bytes) {
  if (bytes->capacity() > kRoomKept) {
    // Swapping with a temporary frees the memory, which clear() would normally keep.
    std::string().swap(*bytes);
  } else {
    bytes->clear();
  }
}

void Outbox::Note(size_t at, size_t length) {
  const uint64_t begin = sent_ + (at - head_);
  units_.push_back({begin, begin + length});
}

void Outbox::Data(std::string_view bytes) {
  AppendData(bytes, &bytes_, [this](size_t at) { Note(at, 2); });
}

void Outbox::Frame(std::string_view frame) {
  // Noted before the append, while the size is still the frame's start.
  Note(bytes_.size(), frame.size());
  bytes_.append(frame);
}

void Outbox::Sent(size_t count) {
  head_ += count;
  sent_ += count;
  while (!units_.empty() && units_.front().end <= sent_) units_.pop_front();
  // Moved down once the sent part outweighs the rest, so each byte moves at most once.
  if (head_ == bytes_.size()) {
    Empty(&bytes_);
    head_ = 0;
  } else if (head_ > bytes_.size() / 2) {
    bytes_.erase(0, head_);
    head_ = 0;
  }
}

void Outbox::KeepUnitBegun() {
  uint64_t keep = sent_;
  // With a unit at 100 to 106 and 102 sent, keep is 106 and four bytes stay.
  if (!units_.empty() && units_.front().begin < sent_) keep = units_.front().end;
  bytes_.resize(head_ + static_cast<size_t>(keep - sent_));
  while (!units_.empty() && units_.back().begin >= keep) units_.pop_back();
}

void Outbox::Clear() {
  sent_ += bytes_.size() - head_;
  Empty(&bytes_);
  head_ = 0;
  units_.clear();
}

}  // namespace relay
