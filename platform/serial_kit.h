#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The serial-port kit's seven operations, in front of a FOSSIL driver (the connection on
// the standard streams, through Platform::fossil) or a serial device driven directly.
// With no port open every operation does nothing: sends nothing, receives nothing.
// In FOSSIL mode what is sent waits in the driver until FlushOutput.
class SerialKit {
 public:
  // How long a direct line may take nothing before it counts as hung up: the door's
  // keyboard time-out.
  static constexpr int kStallLimitMs = 180000;

  // Direct ports 1-4 open <deviceStem>0 to 3: the machine's /dev/ttyS0-3 unless told
  // otherwise.
  explicit SerialKit(const std::string& deviceStem = "/dev/ttyS");
  ~SerialKit();

  // FOSSIL mode stores the driver's answer to 04h in fossilAnswer. Direct mode: ports 1-4
  // are the four devices above; a number above 4 is an I/O base address; fossilAnswer is
  // left as it is, and no interrupt line is asked for, for the kernel drives the port.
  // Answers 0, or a DOS error number when a direct device cannot be opened.
  int OpenComm(int16_t port, int16_t& fossilAnswer, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t handshake, int16_t fossil);
  void CommCarrierWatch(int16_t mode);
  void CommSendString(std::string_view text);
  int16_t CommCharsWaiting();
  int16_t CommReadChar();
  void CommSetDTR(int16_t state);
  void CloseComm();

  // Hands the caller what the driver holds; the door is about to wait.
  void FlushOutput();
  // Whether a carrier-lost event was raised since the last call; clears it.
  bool TakeCarrierLost();
  // A descriptor that becomes readable when the caller sends something, or -1.
  int WaitFd() const;
  // The device a direct port number or I/O base address opens; empty when none.
  std::string DevicePath(int16_t port) const;
  // From now on every port opens the FOSSIL driver's link, at its own speed, whatever the
  // drop file says: the DOS relay has opened the caller's port itself.
  void UseRelayLink();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
