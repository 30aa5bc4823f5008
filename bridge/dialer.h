#pragma once

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/bridge_clock.h"

// An emulator whose bridge port listens for the host (--connect HOST:PORT): dialled until
// it answers, one visit per connection, and dialled again after each. Given the time; the
// loop makes the connections.
class Dialer {
 public:
  struct Address {
    sockaddr_storage address{};
    socklen_t size = 0;
  };
  // name: HOST:PORT; addresses: what it stands for, each tried in turn until one answers;
  // what: the emulator as the log names it ("DOSBox").
  Dialer(std::string name, std::vector<Address> addresses, std::string what = "the emulator");

  const std::string& name() const { return name_; }
  // When to dial next; max() while a dial is under way, a connection is up, or it has stopped.
  BridgeClock::time_point Due() const;
  // A dial starts now: the address to connect to.
  const Address& Dial(BridgeClock::time_point now);
  // The dial's connection is up: the log line when the log said it waits for it.
  std::optional<std::string> Reached();
  // The dial failed, for `why`: the log line that it waits for the emulator, once until it
  // answers again. An emulator's port is busy or restarting for a moment after each visit,
  // which is no news: only one still away a while after the last connection closed is.
  std::optional<std::string> Failed(const std::string& why, BridgeClock::time_point now);
  // The connection closed; greeted: after a hello, when the emulator listens again at once.
  void Closed(bool greeted, BridgeClock::time_point now);
  void Stop();

 private:
  enum class State { kIdle, kDialling, kConnected, kStopped };
  std::string name_;
  std::vector<Address> addresses_;
  size_t next_ = 0;
  State state_ = State::kIdle;
  std::string what_;
  bool waitingSaid_ = false;  // until it answers again
  bool everReached_ = false;
  BridgeClock::time_point closedAt_;
  BridgeClock::time_point due_;
  BridgeClock::duration backoff_;
};
