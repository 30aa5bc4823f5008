/*
 * Plays the FOSSIL driver in memory: Receive fills a queue that the receive call empties byte by
 * byte, while transmitted bytes gather in `sent`. Single characters and blocks both pass through
 * Transmit, so the countdown to a lost carrier covers them alike.
 */
#include "tests/support/fake_fossil.h"

#include <algorithm>
#include <cstdio>

void FakeFossilDriver::Receive(const std::string& bytes) {
  incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> FakeFossilDriver::Functions() const {
  std::vector<uint8_t> functions;
  for (const CallRecord& call : calls) functions.push_back(call.function);
  return functions;
}

size_t FakeFossilDriver::CountCalls(uint8_t function) const {
  return std::count_if(calls.begin(), calls.end(),
                       [function](const CallRecord& call) { return call.function == function; });
}

uint16_t FakeFossilDriver::Status() const {
  // The transmitter is always empty and ready; AL bit 3 is always set by FOSSIL drivers.
  uint16_t status = 0x6000 | 0x0008;
  if (!incoming_.empty()) status |= fossil::kReceiveReady;
  if (carrier) status |= fossil::kCarrierDetect;
  return status;
}

void FakeFossilDriver::Transmit(uint8_t character) {
  sent.push_back(static_cast<char>(character));
  // 0 means no drop is planned. From 2, the first character leaves 1 and the second clears the
  // carrier; that last character is still captured.
  if (carrierAfterSends > 0 && --carrierAfterSends == 0) carrier = false;
}

uint16_t FakeFossilDriver::Call(uint8_t function, uint8_t argument, uint16_t port) {
  // Logged before the function is looked at, so unsupported ones appear too.
  calls.push_back({function, argument, port});
  switch (function) {
    case fossil::kInitialize:
      return present ? fossil::kSignature : 0;
    case fossil::kTransmit:
      Transmit(argument);
      return Status();
    case fossil::kReceive: {
      // Only called after the status said a character is waiting; nothing queued reads 0.
      if (incoming_.empty()) return 0;
      uint8_t character = incoming_.front();
      incoming_.pop_front();
      return character;
    }
    case fossil::kSetLine:
    case fossil::kStatus:
      return Status();
    case fossil::kSetDtr:
      dtr = argument != 0;
      return 0;
    case fossil::kFlowControl:
      flowControl = argument;
      return 0;
    default:
      return 0;
  }
}

uint16_t FakeFossilDriver::WriteBlock(const char* bytes, uint16_t count, uint16_t port) {
  calls.push_back({fossil::kWriteBlock, 0, port});
  uint16_t taken = 0;
  while (taken < count) {
    // Read before Transmit, which counts it down to 0. With carrierAfterSends at 3 and a block of
    // 10, three bytes are taken and the loop stops.
    const bool dropping = carrierAfterSends == 1;
    Transmit(static_cast<uint8_t>(bytes[taken++]));
    if (dropping) break;
  }
  return taken;
}

void PrintTo(const FakeFossilDriver::CallRecord& call, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "{function %02Xh, argument %02Xh, port %u}", call.function,
                call.argument, call.port);
  *os << text;
}
