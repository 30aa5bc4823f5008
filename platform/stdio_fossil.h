#pragma once

#include <cstdint>
#include <memory>

#include "platform/fossil_driver.h"

// The FOSSIL driver of a native door: the caller's connection that the BBS hands down as
// the process's standard streams. A socket speaks telnet; a terminal is put in raw mode
// from 04h to 05h; pipes carry the bytes as they are. The carrier is present while the
// connection is open: end of input, a hang-up (also a hang-up signal, platform/hang_up.h)
// or a broken pipe drops it. Output gathers in a buffer that 08h (and 02h, 05h, 06h or a
// full buffer) writes out; a caller who takes none of it for kStallLimitMs has dropped the
// carrier too. The port number is not looked at: there is one connection.
class StdioFossil : public FossilDriver {
 public:
  // As long as the door's keyboard time-out.
  static constexpr int kStallLimitMs = 180000;

  // stallLimitMs: how long a caller may take nothing before the carrier counts as lost.
  explicit StdioFossil(int inFd = 0, int outFd = 1, int stallLimitMs = kStallLimitMs);
  ~StdioFossil() override;
  StdioFossil(const StdioFossil&) = delete;
  StdioFossil& operator=(const StdioFossil&) = delete;

  uint16_t Call(uint8_t function, uint8_t argument, uint16_t port) override;
  uint16_t WriteBlock(const char* bytes, uint16_t count, uint16_t port) override;
  // Readable when the caller sends something or the connection ends.
  int WaitFd() const override;
  // The streams carry the caller's bytes as they are, a socket too: no telnet (the DOS
  // relay's link).
  void SetTransparent();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
