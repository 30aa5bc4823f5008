#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The relay link's framing between GORSWALD.EXE and gorsbridge (bridge/PROTOCOL.md): data
// bytes as they are with DLE doubled, and control frames DLE + code + a fixed body.
namespace relay {

constexpr uint8_t kDle = 0x10;
constexpr uint8_t kHelloVersion = 1;
constexpr size_t kTailLimit = 127;
constexpr size_t kRefusalLimit = 255;

enum class Code : char {
  kHello = 'H',
  kPort = 'P',
  kRefused = 'R',
  kStop = 'S',
  kGo = 'G',
  kCarrierLost = 'C',
  kEnded = 'E',
  kKeepAlive = 'K',
  kNoCarrier = 'N',
};

// Appends `bytes` to *wire as data, calling onDle with the offset in *wire of each DLE it
// doubles there.
template <typename OnDle>
void AppendData(std::string_view bytes, std::string* wire, OnDle onDle) {
  while (!bytes.empty()) {
    const size_t run = std::min(bytes.find(static_cast<char>(kDle)), bytes.size());
    wire->append(bytes.substr(0, run));
    if (run == bytes.size()) return;
    onDle(wire->size());
    wire->append(2, static_cast<char>(kDle));
    bytes.remove_prefix(run + 1);
  }
}
// A frame without a body: S, G, C, E or K.
std::string Control(Code code);
// fossil: reach the caller through INT 14h; port: 1-4 a COM number, above 4 a UART base.
std::string Port(bool fossil, uint16_t port, uint8_t irq);
std::string Refusal(std::string_view text);  // cut to 255 bytes

// The codes only the host sends: P, R, E and K.
bool HostsOwn(Code code);

// What a receiver makes of the bytes.
struct Event {
  enum class Kind { kData, kFrame, kError };
  Kind kind = Kind::kData;
  Code code = Code::kHello;  // kFrame
  std::string bytes;         // kData: the data; kFrame: the body; kError: what was wrong
};

// Turns the relay's bytes as they arrive, in pieces of any size, into data runs and its
// frames (H, S, G, C, N). After an unknown code or a malformed body it reports one error,
// then drops what follows until a run of the relay begins (DLE 'H' or DLE 'N'): a relay
// started again is heard. A code only the host sends (P, R, E, K) is a complete frame at
// once, with no body taken after it, and what follows is dropped as after an error.
class Decoder {
 public:
  void Feed(std::string_view bytes, std::vector<Event>* events);
  // Dropping bytes until the next hello or no-carrier frame.
  bool Skipping() const { return state_ == State::kSkipping || state_ == State::kSkipEscape; }

 private:
  enum class State { kData, kEscape, kBody, kSkipping, kSkipEscape };
  // Takes the code after a DLE; false when the rest of the bytes are to be skipped.
  bool BeginFrame(char c, std::vector<Event>* events);
  // The body's length once `body_` holds what is known so far; 0 when it is complete.
  size_t BodyStillMissing() const;
  void Fail(const std::string& why, std::vector<Event>* events);

  State state_ = State::kData;
  Code code_ = Code::kHello;
  std::string body_;
};

}  // namespace relay
