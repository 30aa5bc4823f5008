#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bridge/relay_framing.h"

// The relay's side of the link, for the tests and the benchmark: what GORSWALD.EXE sends
// beside what the host does, and a reader of what the host sends it.
namespace relay {

// Data as it goes on the link: DLE doubled.
std::string EncodeData(std::string_view bytes);
std::string Hello(std::string_view tail);  // cut to 127 bytes
// The relay found no carrier on the caller's port: fossil and port as in Port, modemStatus
// as the relay read it, the tail as in Hello (cut to 127 bytes).
std::string NoCarrier(bool fossil, uint16_t port, uint8_t modemStatus, std::string_view tail);

// Reads what the host sends, as the relay does: data, and the frames P, R, E and K, in
// pieces of any size. Any other code is reported as an error, and what follows is read on.
class HostStreamReader {
 public:
  void Feed(std::string_view bytes, std::vector<Event>* events);

 private:
  enum class State { kData, kEscape, kBody };
  // The body's length once `body_` holds what is known so far; 0 when it is complete.
  size_t BodyStillMissing() const;

  State state_ = State::kData;
  Code code_ = Code::kPort;
  std::string body_;
};

}  // namespace relay
