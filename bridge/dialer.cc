#include "bridge/dialer.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// An emulator that listens for the host is dialled again this soon, then less often while
// it does not answer; the relay says hello for 5 s.
constexpr auto kFirstRedial = 250ms;
constexpr auto kLongestRedial = 1s;
// After a connection closed, an emulator not answering is said to be waited for only once
// this has passed: DOSBox started afresh for the next caller takes a few seconds.
constexpr auto kQuietAfterAConnection = 10s;

}  // namespace

Dialer::Dialer(std::string name, std::vector<Address> addresses, std::string what)
    : name_(std::move(name)),
      addresses_(std::move(addresses)),
      what_(std::move(what)),
      backoff_(kFirstRedial) {}

BridgeClock::time_point Dialer::Due() const {
  return state_ == State::kIdle ? due_ : BridgeClock::time_point::max();
}

const Dialer::Address& Dialer::Dial(BridgeClock::time_point now) {
  // The back-off grows once a round of the addresses; within one they are tried at once.
  due_ = now + backoff_;
  if (next_ == addresses_.size() - 1)
    backoff_ = std::min<BridgeClock::duration>(backoff_ * 2, kLongestRedial);
  state_ = State::kDialling;
  return addresses_[next_];
}

std::optional<std::string> Dialer::Reached() {
  state_ = State::kConnected;
  everReached_ = true;
  if (!waitingSaid_) return std::nullopt;
  waitingSaid_ = false;
  return "reached " + what_ + " at " + name_;
}

std::optional<std::string> Dialer::Failed(const std::string& why, BridgeClock::time_point now) {
  if (state_ == State::kStopped) return std::nullopt;
  state_ = State::kIdle;
  // A name may stand for several addresses (localhost: ::1 and 127.0.0.1).
  next_ = (next_ + 1) % addresses_.size();
  if (next_ != 0) due_ = now;
  if (waitingSaid_ || (everReached_ && now - closedAt_ < kQuietAfterAConnection))
    return std::nullopt;
  waitingSaid_ = true;
  return "waiting for " + what_ + " at " + name_ + " (" + why + ")";
}

void Dialer::Closed(bool greeted, BridgeClock::time_point now) {
  if (state_ == State::kStopped) return;
  state_ = State::kIdle;
  closedAt_ = now;
  // One visit per connection: the emulator listens again for the next at once. One that
  // closed without a hello is dialled again only after the back-off.
  if (greeted) {
    backoff_ = kFirstRedial;
    due_ = now;
  }
}

void Dialer::Stop() { state_ = State::kStopped; }
