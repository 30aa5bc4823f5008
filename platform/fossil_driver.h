#pragma once

#include <cstdint>

// A FOSSIL driver's interrupt 14h services, called the way a DOS program calls them: the
// function in AH, its argument in AL, the port in DX; the answer is AX.
namespace fossil {
constexpr uint8_t kSetLine = 0x00;
constexpr uint8_t kTransmit = 0x01;
constexpr uint8_t kReceive = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kInitialize = 0x04;
constexpr uint8_t kDeinitialize = 0x05;
constexpr uint8_t kSetDtr = 0x06;
constexpr uint8_t kFlushOutput = 0x08;
constexpr uint8_t kFlowControl = 0x0F;
constexpr uint8_t kWriteBlock = 0x19;

constexpr uint16_t kSignature = 0x1954;      // what 04h answers when a driver is present
constexpr uint16_t kReceiveReady = 0x0100;   // status: AH bit 0, a character is waiting
constexpr uint16_t kCarrierDetect = 0x0080;  // status: AL bit 7, carrier present
}  // namespace fossil

class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual uint16_t Call(uint8_t function, uint8_t argument, uint16_t port) = 0;
  // 19h, the block transmit: `count` bytes handed over in one call (ES:DI and CX under
  // DOS). Answers how many the driver took: fewer when it has no room, or once the carrier
  // is gone.
  virtual uint16_t WriteBlock(const char* bytes, uint16_t count, uint16_t port) = 0;
  // A descriptor that becomes readable when the caller sends something, or -1.
  virtual int WaitFd() const = 0;
};
