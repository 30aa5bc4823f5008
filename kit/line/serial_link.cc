#include "kit/line/serial_link.h"

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"

namespace {

constexpr int32_t kFossilTopSpeed = 38400;

// A session without a serial kit behaves as one with no port open.
SerialKit* Serial() { return platform().serial; }

// Runs the carrier-lost handler when the operation just done raised the event. The
// handler runs once: the shutdown it starts may still write to the dead line. While the
// error trap handles a failure the event waits: the trap's own end (nothing written back,
// its message logged) is already under way.
void AfterOperation() {
  if (!run().carrierHandlerArmed || ErrorTrapBusy() || !Serial()->TakeCarrierLost()) return;
  run().carrierHandlerArmed = false;
  CarrierLost();
}

}  // namespace

void StartSerial() {
  if (run().session.lockedRate > 0) run().session.baudRate = run().session.lockedRate;
  if (run().session.useFossil == 1) {
    // Above what the driver can be set to, it keeps the speed it was given.
    if (run().session.baudRate > kFossilTopSpeed) run().session.baudRate = 0;
    run().session.handshake = 0;
  }
  // The node file's interrupt line is only recorded: the kernel drives a direct port.
  int error = OpenComm(run().session.comPort, run().session.fossilAnswer, 8, 0,
                       run().session.baudRate, run().session.handshake, run().session.useFossil);
  if (run().session.useFossil == 1 && run().session.fossilAnswer != fossil::kSignature) {
    FatalExit("Fossil Initialization error!!!, Terminating...", 0);
  }
  if (run().session.useFossil != 1 && error != 0) {
    std::string device = Serial() != nullptr ? Serial()->DevicePath(run().session.comPort) : "";
    if (device.empty()) device = "COM" + std::to_string(run().session.comPort);
    FatalExit("Serial port " + device + " could not be opened (error #" + std::to_string(error) +
                  ")!!!, Terminating...",
              0);
  }
  CommCarrierWatch(2);
  run().carrierHandlerArmed = true;
}

int OpenComm(int16_t port, int16_t& fossilAnswer, int16_t dataBits, int16_t parity, int32_t speed,
             int16_t handshake, int16_t fossil) {
  if (Serial() == nullptr) {
    fossilAnswer = 0;
    return 0;
  }
  return Serial()->OpenComm(port, fossilAnswer, dataBits, parity, speed, handshake, fossil);
}

void CommCarrierWatch(int16_t mode) {
  if (Serial() != nullptr) Serial()->CommCarrierWatch(mode);
}

void CommSendString(std::string_view text) {
  if (Serial() == nullptr) return;
  Serial()->CommSendString(text);
  AfterOperation();
}

int16_t CommCharsWaiting() {
  if (Serial() == nullptr) return 0;
  int16_t waiting = Serial()->CommCharsWaiting();
  AfterOperation();
  return waiting;
}

int16_t CommReadChar() { return Serial() != nullptr ? Serial()->CommReadChar() : 0; }

void CommSetDTR(int16_t state) {
  if (Serial() != nullptr) Serial()->CommSetDTR(state);
}

void CommSendParting(std::string_view text) {
  run().carrierHandlerArmed = false;
  if (Serial() != nullptr) Serial()->CommSendString(text);
}

void FlushLink() {
  if (Serial() == nullptr) return;
  Serial()->FlushOutput();
  AfterOperation();
}

void CloseComm() {
  // The shutdown closes the port; a lost carrier no longer ends anything.
  run().carrierHandlerArmed = false;
  if (Serial() != nullptr) Serial()->CloseComm();
}
