#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fossil_driver.h"

// A FOSSIL driver for in-process sessions: the caller's bytes come from a queue, what the
// door transmits is captured, and every call is logged.
class FakeFossilDriver : public FossilDriver {
 public:
  struct CallRecord {
    uint8_t function;
    uint8_t argument;
    uint16_t port;
    bool operator==(const CallRecord&) const = default;
  };

  bool present = true;       // 04h answers 1954h, else 0
  bool carrier = true;       // the DCD bit of the status
  bool dtr = true;           // last state set with 06h
  int16_t flowControl = -1;  // last argument of 0Fh, -1 before
  // When above 0: the carrier drops right after this many more characters are transmitted;
  // a block (19h) takes no more of its bytes then.
  int carrierAfterSends = 0;

  std::string sent;               // every character handed over with 01h or 19h
  std::vector<CallRecord> calls;  // every call, in order

  // Queues bytes from the caller for 02h.
  void Receive(const std::string& bytes);
  size_t Waiting() const { return incoming_.size(); }
  // The function numbers of the logged calls, in order.
  std::vector<uint8_t> Functions() const;
  size_t CountCalls(uint8_t function) const;

  uint16_t Call(uint8_t function, uint8_t argument, uint16_t port) override;
  // Logged as a call of 19h with argument 0.
  uint16_t WriteBlock(const char* bytes, uint16_t count, uint16_t port) override;
  int WaitFd() const override { return -1; }

 private:
  uint16_t Status() const;
  void Transmit(uint8_t character);

  std::deque<uint8_t> incoming_;
};

// "{function 04h, argument 00h, port 0}", for failures.
void PrintTo(const FakeFossilDriver::CallRecord& call, std::ostream* os);
