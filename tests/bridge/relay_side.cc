/*
 * Builds the relay's frames and doubled data, and turns the host's stream back into events. Feed
 * goes from data to an escape at a DLE, and from there to a frame's body or back to data. The
 * state, the code and the body read so far stay in the reader between calls, so one reader must
 * get the whole stream in order.
 */
#include "tests/bridge/relay_side.h"

#include <cstdint>

namespace relay {

namespace {

// Only the bytes are set, so a default Event has to be of kind kData.
void AddData(std::string_view bytes, std::vector<Event>* events) {
  if (events->empty() || events->back().kind != Event::Kind::kData) events->push_back({});
  events->back().bytes.append(bytes);
}

}  // namespace

std::string EncodeData(std::string_view bytes) {
  std::string encoded;
  AppendData(bytes, &encoded, [](size_t) {});
  return encoded;
}

std::string Hello(std::string_view tail) {
  // Cut before the length is written, so that the length byte matches the tail that follows.
  tail = tail.substr(0, kTailLimit);
  std::string frame = {static_cast<char>(kDle), static_cast<char>(Code::kHello),
                       static_cast<char>(kHelloVersion), static_cast<char>(tail.size())};
  frame.append(tail);
  return frame;
}

std::string NoCarrier(bool fossil, uint16_t port, uint8_t modemStatus, std::string_view tail) {
  tail = tail.substr(0, kTailLimit);
  std::string frame = {static_cast<char>(kDle),           static_cast<char>(Code::kNoCarrier),
                       static_cast<char>(fossil ? 1 : 0), static_cast<char>(port & 0xFF),
                       static_cast<char>(port >> 8),      static_cast<char>(modemStatus),
                       static_cast<char>(tail.size())};
  frame.append(tail);
  return frame;
}

size_t HostStreamReader::BodyStillMissing() const {
  switch (code_) {
    case Code::kRefused:  // length, text
      // For the text "no" this gives 1, then 2 once the length is read, then 1 and 0.
      return body_.empty() ? 1 : 1 + static_cast<uint8_t>(body_[0]) - body_.size();
    case Code::kPort:  // driver, port low, port high, interrupt line
      return 4 - body_.size();
    default:
      return 0;
  }
}

void HostStreamReader::Feed(std::string_view bytes, std::vector<Event>* events) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    switch (state_) {
      case State::kData: {
        const size_t dle = bytes.find(static_cast<char>(kDle), at);
        const size_t end = dle == std::string_view::npos ? bytes.size() : dle;
        if (end > at) AddData(bytes.substr(at, end - at), events);
        at = end;
        if (dle != std::string_view::npos) state_ = State::kEscape;
        // Skips the check below the switch: body_ still holds the last frame, which would be
        // reported again.
        continue;
      }
      case State::kEscape:
        state_ = State::kData;
        if (static_cast<uint8_t>(c) == kDle) {
          AddData(bytes.substr(at, 1), events);
          continue;
        }
        code_ = static_cast<Code>(c);
        body_.clear();
        // The state is already back at kData, so the bytes after an unknown code are read as data.
        if (!HostsOwn(code_)) {
          events->push_back({Event::Kind::kError, code_,
                             "no frame of the host's: " + std::to_string(static_cast<uint8_t>(c))});
          continue;
        }
        state_ = State::kBody;
        break;
      case State::kBody:
        body_.push_back(c);
        break;
    }
    // Reached right after the code too, so a frame without a body is complete at once.
    if (BodyStillMissing() == 0) {
      events->push_back({Event::Kind::kFrame, code_, body_});
      state_ = State::kData;
    }
  }
}

}  // namespace relay
