/*
 * Encodes the host's control frames and decodes the relay's byte stream into events. The decoder
 * is a state machine whose state, code and partial body outlast each Feed, so a frame may be split
 * anywhere between calls. Plain data leaves in runs, while a DLE leads through BeginFrame to a
 * body that BodyStillMissing measures as it grows. Errors and host-only codes both lead to
 * skipping, which only a new hello or no-carrier frame ends.
 */
#include "bridge/relay_framing.h"

namespace relay {

namespace {

// A DLE inside the body is not doubled: the body's length is fixed by its code or by a length byte
// within it, so a receiver counts bytes instead of searching.
std::string Frame(Code code, std::string_view body = {}) {
  std::string frame = {static_cast<char>(kDle), static_cast<char>(code)};
  frame.append(body);
  return frame;
}

bool KnownCode(char c) {
  switch (static_cast<Code>(c)) {
    case Code::kHello:
    case Code::kPort:
    case Code::kRefused:
    case Code::kStop:
    case Code::kGo:
    case Code::kCarrierLost:
    case Code::kEnded:
    case Code::kKeepAlive:
    case Code::kNoCarrier:
      return true;
  }
  return false;
}

// Joins neighbouring data, so 'a', DLE, DLE, 'b' comes out as one event of three bytes.
void AddData(std::string_view bytes, std::vector<Event>* events) {
  if (events->empty() || events->back().kind != Event::Kind::kData) events->push_back({});
  events->back().bytes.append(bytes);
}

}  // namespace

std::string Control(Code code) { return Frame(code); }

std::string Port(bool fossil, uint16_t port, uint8_t irq) {
  // The port goes low byte first: 0x03F8 becomes F8 03.
  const char body[] = {static_cast<char>(fossil ? 1 : 0), static_cast<char>(port & 0xFF),
                       static_cast<char>(port >> 8), static_cast<char>(irq)};
  return Frame(Code::kPort, std::string_view(body, sizeof body));
}

std::string Refusal(std::string_view text) {
  // The cut makes the length fit the single byte written before the text.
  text = text.substr(0, kRefusalLimit);
  std::string body(1, static_cast<char>(text.size()));
  body.append(text);
  return Frame(Code::kRefused, body);
}

// Until the length byte is in, only the bytes up to it are counted. A hello with a tail of 3
// reports 2 missing at size 0, 3 at size 2 and 0 at size 5. Feed asks after each body byte and
// stops at 0, so the unsigned subtraction cannot wrap.
size_t Decoder::BodyStillMissing() const {
  auto at = [this](size_t i) { return static_cast<uint8_t>(body_[i]); };
  switch (code_) {
    case Code::kHello:  // version, length, tail
      return body_.size() < 2 ? 2 - body_.size() : 2 + at(1) - body_.size();
    case Code::kNoCarrier:  // driver, port low, port high, modem status, length, tail
      return body_.size() < 5 ? 5 - body_.size() : 5 + at(4) - body_.size();
    default:
      return 0;
  }
}

bool HostsOwn(Code code) {
  return code == Code::kPort || code == Code::kRefused || code == Code::kEnded ||
         code == Code::kKeepAlive;
}

void Decoder::Fail(const std::string& why, std::vector<Event>* events) {
  state_ = State::kSkipping;
  events->push_back({Event::Kind::kError, code_, why});
}

bool Decoder::BeginFrame(char c, std::vector<Event>* events) {
  if (!KnownCode(c)) {
    // Set before Fail, which copies code_ into the error event.
    code_ = static_cast<Code>(c);
    Fail("unknown control code " + std::to_string(static_cast<uint8_t>(c)), events);
    return false;
  }
  code_ = static_cast<Code>(c);
  body_.clear();
  if (HostsOwn(code_)) {
    events->push_back({Event::Kind::kFrame, code_, ""});
    state_ = State::kSkipping;
    return false;
  }
  state_ = State::kBody;
  return true;
}

void Decoder::Feed(std::string_view bytes, std::vector<Event>* events) {
  for (size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    switch (state_) {
      case State::kSkipping: {
        // Only a DLE can begin the frame looked for.
        const size_t dle = bytes.find(static_cast<char>(kDle), at);
        if (dle == std::string_view::npos) return;
        // The loop's own increment then steps past the DLE, here and in the data state below.
        at = dle;
        state_ = State::kSkipEscape;
        continue;
      }
      case State::kSkipEscape:
        // A doubled DLE is data, whatever follows it. A run of the relay begins with a hello
        // or a no-carrier frame.
        state_ = State::kSkipping;
        // In DLE DLE 'H' the second DLE lands here and returns to plain skipping, so the 'H' is
        // not taken for a hello.
        if (c == static_cast<char>(Code::kHello) || c == static_cast<char>(Code::kNoCarrier)) {
          code_ = static_cast<Code>(c);
          body_.clear();
          state_ = State::kBody;
        }
        continue;
      case State::kData: {
        // A run of plain data in one piece.
        const size_t dle = bytes.find(static_cast<char>(kDle), at);
        const size_t end = dle == std::string_view::npos ? bytes.size() : dle;
        if (end > at) AddData(bytes.substr(at, end - at), events);
        at = end;
        if (dle != std::string_view::npos) state_ = State::kEscape;
        continue;
      }
      case State::kEscape:
        if (static_cast<uint8_t>(c) == kDle) {
          AddData(bytes.substr(at, 1), events);
          state_ = State::kData;
          break;
        }
        // On true, control goes on to the check below the switch, where S, G and C, having no
        // body, are complete without another byte.
        if (!BeginFrame(c, events)) continue;
        break;
      case State::kBody:
        body_.push_back(c);
        break;
    }
    // Each limit is tested at the very size where its byte has just arrived, before any tail is
    // collected. A hello body thus ends at 129 bytes at most, a no-carrier body at 132.
    if (state_ == State::kBody) {
      if (code_ == Code::kHello && body_.size() == 1 &&
          static_cast<uint8_t>(body_[0]) != kHelloVersion) {
        Fail("hello of version " + std::to_string(static_cast<uint8_t>(body_[0])), events);
        continue;
      }
      if (code_ == Code::kHello && body_.size() == 2 &&
          static_cast<uint8_t>(body_[1]) > kTailLimit) {
        Fail("hello with a tail of " + std::to_string(static_cast<uint8_t>(body_[1])) + " bytes",
             events);
        continue;
      }
      if (code_ == Code::kNoCarrier && body_.size() == 5 &&
          static_cast<uint8_t>(body_[4]) > kTailLimit) {
        Fail("no-carrier frame with a tail of " + std::to_string(static_cast<uint8_t>(body_[4])) +
                 " bytes",
             events);
        continue;
      }
      if (BodyStillMissing() == 0) {
        events->push_back({Event::Kind::kFrame, code_, body_});
        state_ = State::kData;
      }
    }
  }
}

}  // namespace relay
