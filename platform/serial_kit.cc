/*
 * Carries one connection at a time, over a FOSSIL driver taken from platform() or a device set up
 * through termios. OpenComm closes what was open, picks the route and sets the mode; the other
 * operations branch on that mode and do nothing while it is closed. Direct input passes through a
 * small queue, and direct output is written until all of it is taken or the line counts as gone.
 * With the carrier watch on, sending or asking for waiting characters notes a lost carrier in a
 * flag that TakeCarrierLost reads and clears.
 */
#include "platform/serial_kit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

#include "platform/files.h"
#include "platform/fossil_driver.h"
#include "platform/hang_up.h"
#include "platform/platform.h"

namespace {

enum class Mode { kClosed, kFossil, kDirect };

// The one watch value under which a lost carrier is raised as an event.
constexpr int kWatchCarrier = 2;

// FOSSIL 00h line parameters: the speed in bits 5-7, the parity in bits 3-4, the data
// bits in bits 0-1; one stop bit leaves bit 2 clear.
bool FossilSpeedBits(int32_t speed, uint8_t* bits) {
  static constexpr std::pair<int32_t, uint8_t> kSpeeds[] = {
      {300, 0x40},  {1200, 0x80},  {2400, 0xA0},  {4800, 0xC0},
      {9600, 0xE0}, {19200, 0x00}, {38400, 0x20},
  };
  for (const auto& [rate, code] : kSpeeds) {
    if (rate == speed) {
      *bits = code;
      return true;
    }
  }
  return false;
}

// Data bits outside 5-8 count as 8. 2400 baud with 7 data bits and even parity (2) gives 0xA0 |
// 0x18 | 0x02 = 0xBA.
uint8_t FossilLineBits(uint8_t speedBits, int16_t dataBits, int16_t parity) {
  uint8_t data = dataBits >= 5 && dataBits <= 8 ? dataBits - 5 : 3;
  uint8_t parityBits = parity == 1 ? 0x08 : parity == 2 ? 0x18 : 0x00;
  return speedBits | parityBits | data;
}

uint8_t FossilFlowControl(int16_t handshake) {
  switch (handshake) {
    case 1:
      return 9;  // XON/XOFF both ways
    case 2:
      return 2;  // CTS/RTS
    case 3:
      return 11;  // both
    default:
      return 0;
  }
}

// Leaves *code unset when the speed is not in the table, so the answer must be checked before the
// code is used.
bool TermiosSpeed(int32_t speed, speed_t* code) {
  static constexpr std::pair<int32_t, speed_t> kSpeeds[] = {
      {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400},
  };
  for (const auto& [rate, value] : kSpeeds) {
    if (rate == speed) {
      *code = value;
      return true;
    }
  }
  return false;
}

tcflag_t TermiosDataBits(int16_t dataBits) {
  switch (dataBits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// The line the direct port opens: raw, the caller's bytes untouched.
termios DirectSettings(termios settings, int16_t dataBits, int16_t parity, int32_t speed,
                       int16_t handshake) {
  settings.c_iflag &=
      ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  settings.c_oflag &= ~OPOST;
  settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  // CLOCAL keeps the kernel from acting on the carrier line itself; DirectCarrier asks for it
  // instead.
  settings.c_cflag |= TermiosDataBits(dataBits) | CREAD | CLOCAL;
  if (parity == 1) settings.c_cflag |= PARENB | PARODD;
  if (parity == 2) settings.c_cflag |= PARENB;
  // 1 is XON/XOFF alone, 2 is CTS/RTS alone, and 3 to 9 turn on both.
  bool xonXoff = handshake == 1 || (handshake >= 3 && handshake <= 9);
  bool rtsCts = handshake >= 2 && handshake <= 9;
  if (xonXoff) settings.c_iflag |= IXON | IXOFF;
  if (rtsCts) settings.c_cflag |= CRTSCTS;
  // With both at 0 a read never waits, but an idle line then also reads as 0 bytes, which is why
  // DirectFill polls first.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  speed_t code;
  // A speed of 0, or one the table lacks, keeps the speed the device already had.
  if (speed != 0 && TermiosSpeed(speed, &code)) {
    cfsetispeed(&settings, code);
    cfsetospeed(&settings, code);
  }
  return settings;
}

// Ports 1-4, or the usual I/O base address of one of them; -1 for anything else.
int DirectPortIndex(int16_t port) {
  static constexpr uint16_t kBases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  if (port >= 1 && port <= 4) return port - 1;
  for (int i = 0; i < 4; ++i) {
    // 0x2E8, for example, is the last base and gives index 3, the same device as port 4.
    if (static_cast<uint16_t>(port) == kBases[i]) return i;
  }
  return -1;
}

}  // namespace

struct SerialKit::State {
  Mode mode = Mode::kClosed;
  int16_t watch = 0;
  bool carrierLost = false;

  // FOSSIL mode.
  FossilDriver* driver = nullptr;
  // Counted from 0, one less than the port number OpenComm is given.
  uint16_t driverPort = 0;
  bool relayLink = false;

  // Direct mode.
  std::array<std::string, 4> devices;
  int fd = -1;
  termios former{};
  bool modemLines = true;  // a pty has none
  // Stays set once the line is found gone; only the next OpenDirect clears it.
  bool hungUp = false;
  int stallLimitMs = SerialKit::kStallLimitMs;
  std::deque<uint8_t> received;

  // Needs a driver, so it is called only in FOSSIL mode or, from OpenFossil, once the driver is
  // set.
  uint16_t Fossil(uint8_t function, uint8_t argument = 0) {
    return driver->Call(function, argument, driverPort);
  }

  void OpenFossil(int16_t port, int16_t& fossilAnswer, int16_t dataBits, int16_t parity,
                  int32_t speed, int16_t handshake);
  int OpenRelay(int16_t port, int16_t& fossilAnswer, int16_t fossil);
  int OpenDirect(int16_t port, int16_t dataBits, int16_t parity, int32_t speed, int16_t handshake);
  bool DirectCarrier();
  void DirectFill();
  bool DirectWrite(std::string_view text);
  void DirectClose();
};

bool SerialKit::State::DirectCarrier() {
  // A hang-up signal drops the line as the modem would.
  if (hungUp || HangUpSignalled()) return false;
  if (modemLines) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) == 0) return (lines & TIOCM_CD) != 0;
    // These two errors mean the device has no modem lines, and it is not asked again while it
    // stays open. Any other error counts as the carrier gone.
    if (errno != ENOTTY && errno != EINVAL) return false;
    modemLines = false;
  }
  // Without modem lines the carrier is the device itself: present until it hangs up.
  pollfd check = {fd, POLLIN, 0};
  // poll reports a hang-up or error without being asked for it; waiting input alone does not count
  // as one.
  if (poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    hungUp = true;
  }
  return !hungUp;
}

void SerialKit::State::DirectFill() {
  // Reads only when the queue is empty, so it never holds more than one buffer of 256 bytes.
  if (!received.empty() || hungUp) return;
  pollfd check = {fd, POLLIN, 0};
  if (poll(&check, 1, 0) <= 0) return;
  if (!(check.revents & POLLIN)) return;
  char buffer[256];
  ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    received.insert(received.end(), buffer, buffer + count);
  } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
    // The poll has just promised input, so a read of 0 bytes is the end of the line and not a
    // quiet caller.
    hungUp = true;
  }
}

// Writes the whole text, waiting for room; false when the line went away first, or when
// it took nothing for as long as the keyboard time-out.
bool SerialKit::State::DirectWrite(std::string_view text) {
  size_t done = 0;
  // The far end of time stands for no stall running. The first refused write replaces it with the
  // present, and any byte taken puts it back, so only an unbroken stall counts towards the limit.
  auto stalledSince = std::chrono::steady_clock::time_point::max();
  while (done < text.size()) {
    if (watch == kWatchCarrier && !DirectCarrier()) return false;
    ssize_t count = write(fd, text.data() + done, text.size() - done);
    if (count > 0) {
      done += count;
      stalledSince = std::chrono::steady_clock::time_point::max();
    } else if (count < 0 && errno == EAGAIN) {
      const auto now = std::chrono::steady_clock::now();
      if (stalledSince > now) stalledSince = now;
      if (now - stalledSince >= std::chrono::milliseconds(stallLimitMs)) {
        hungUp = true;
        return false;
      }
      // Held by flow control or a full buffer: look at the carrier again every second.
      pollfd room = {fd, POLLOUT, 0};
      poll(&room, 1, 1000);
    } else if (count < 0 && errno != EINTR) {
      hungUp = true;
      return false;
    }
  }
  return true;
}

void SerialKit::State::DirectClose() {
  // The settings go back while the descriptor is still open, so the device is left as OpenDirect
  // found it.
  tcsetattr(fd, TCSANOW, &former);
  close(fd);
  fd = -1;
  received.clear();
}

// 04h, and only when it answers 1954h the line (unless the speed is 0) and the flow control.
void SerialKit::State::OpenFossil(int16_t port, int16_t& fossilAnswer, int16_t dataBits,
                                  int16_t parity, int32_t speed, int16_t handshake) {
  uint8_t speedBits = 0;
  // A speed FOSSIL cannot express, such as 57600, is answered with 0 before the driver is called
  // at all.
  if ((speed != 0 && !FossilSpeedBits(speed, &speedBits)) || platform().fossil == nullptr) {
    fossilAnswer = 0;
    return;
  }
  driver = platform().fossil;
  driverPort = static_cast<uint16_t>(port - 1);
  uint16_t answer = Fossil(fossil::kInitialize);
  fossilAnswer = static_cast<int16_t>(answer);
  // The mode stays closed here, so later operations do nothing and the caller learns of it from
  // fossilAnswer.
  if (answer != fossil::kSignature) return;
  mode = Mode::kFossil;
  if (speed != 0) Fossil(fossil::kSetLine, FossilLineBits(speedBits, dataBits, parity));
  Fossil(fossil::kFlowControl, FossilFlowControl(handshake));
}

// Only FOSSIL mode is given the driver's answer.
int SerialKit::State::OpenRelay(int16_t port, int16_t& fossilAnswer, int16_t fossil) {
  int16_t answer = 0;
  // Speed 0 skips the line parameters and leaves the link's speed alone; flow control is still
  // set, to none.
  OpenFossil(port, answer, 8, 0, 0, 0);
  if (fossil == 1) fossilAnswer = answer;
  return mode == Mode::kFossil ? 0 : dos_error::kDeviceUnavailable;
}

int SerialKit::State::OpenDirect(int16_t port, int16_t dataBits, int16_t parity, int32_t speed,
                                 int16_t handshake) {
  int index = DirectPortIndex(port);
  if (index < 0) return dos_error::kDeviceUnavailable;
  // O_NONBLOCK keeps the open from waiting for a carrier and makes a full line answer EAGAIN,
  // which DirectWrite times. O_NOCTTY keeps the port from becoming the controlling terminal.
  int device = open(devices[index].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) return DosErrorFromErrno(errno);
  termios saved;
  if (tcgetattr(device, &saved) != 0) {
    // Taken before close, which may change errno.
    int error = DosErrorFromErrno(errno);
    close(device);
    return error;
  }
  termios settings = DirectSettings(saved, dataBits, parity, speed, handshake);
  if (tcsetattr(device, TCSANOW, &settings) != 0) {
    int error = DosErrorFromErrno(errno);
    close(device);
    return error;
  }
  // The state changes only from here on, so a failed open leaves the kit closed.
  mode = Mode::kDirect;
  fd = device;
  former = saved;
  hungUp = false;
  int lines = TIOCM_DTR | TIOCM_RTS;
  // Raising DTR and RTS also tests for modem lines: ENOTTY or EINVAL means there are none, and
  // DirectCarrier then goes by hang-ups alone.
  modemLines = ioctl(device, TIOCMBIS, &lines) == 0 || (errno != ENOTTY && errno != EINVAL);
  return 0;
}

SerialKit::SerialKit(const std::string& deviceStem) : state_(std::make_unique<State>()) {
  for (size_t i = 0; i < state_->devices.size(); ++i) {
    state_->devices[i] = deviceStem + std::to_string(i);
  }
}

SerialKit::~SerialKit() {
  // The FOSSIL driver is only borrowed, so it gets no call here.
  if (state_->mode == Mode::kDirect) state_->DirectClose();
}

int SerialKit::OpenComm(int16_t port, int16_t& fossilAnswer, int16_t dataBits, int16_t parity,
                        int32_t speed, int16_t handshake, int16_t fossil) {
  // Must come first: it restores the old device's settings or ends the driver's session before the
  // state is reused.
  CloseComm();
  if (state_->relayLink) return state_->OpenRelay(port, fossilAnswer, fossil);
  // Only 1 asks for FOSSIL. That route returns 0 even when no driver answered, so its caller has
  // to look at fossilAnswer.
  if (fossil != 1) return state_->OpenDirect(port, dataBits, parity, speed, handshake);
  state_->OpenFossil(port, fossilAnswer, dataBits, parity, speed, handshake);
  return 0;
}

// Kept across CloseComm and OpenComm, so it may be set before a port is open.
void SerialKit::CommCarrierWatch(int16_t mode) { state_->watch = mode; }

void SerialKit::CommSendString(std::string_view text) {
  State& s = *state_;
  if (s.mode == Mode::kFossil) {
    // The carrier is asked for once, and again only when the driver takes less of a block
    // than it was given. The driver holds what it took until the door waits (FlushOutput).
    const bool watched = s.watch == kWatchCarrier;
    if (watched && !(s.Fossil(fossil::kStatus) & fossil::kCarrierDetect)) {
      s.carrierLost = true;
      return;
    }
    for (size_t done = 0; done < text.size();) {
      // The driver counts a block in 16 bits: 70000 bytes go as 65535 and then 4465.
      const auto count = static_cast<uint16_t>(std::min<size_t>(text.size() - done, UINT16_MAX));
      const uint16_t taken = s.driver->WriteBlock(text.data() + done, count, s.driverPort);
      done += taken;
      // A short count with the carrier still there only means the rest is offered again. Without
      // it the rest is dropped, watched or not.
      if (taken < count && !(s.Fossil(fossil::kStatus) & fossil::kCarrierDetect)) {
        if (watched) s.carrierLost = true;
        return;
      }
    }
  } else if (s.mode == Mode::kDirect) {
    if (!s.DirectWrite(text) && s.watch == kWatchCarrier) s.carrierLost = true;
  }
}

void SerialKit::FlushOutput() {
  // Direct mode needs nothing here, as DirectWrite has already handed its bytes to the kernel.
  if (state_->mode == Mode::kFossil) state_->Fossil(fossil::kFlushOutput);
}

int16_t SerialKit::CommCharsWaiting() {
  State& s = *state_;
  if (s.mode == Mode::kFossil) {
    uint16_t status = s.Fossil(fossil::kStatus);
    if (s.watch == kWatchCarrier && !(status & fossil::kCarrierDetect)) {
      s.carrierLost = true;
      return 0;
    }
    // Says whether there is something to read, not how many characters.
    return (status & fossil::kReceiveReady) ? 1 : 0;
  }
  if (s.mode == Mode::kDirect) {
    // Comes before the carrier check, so a hang-up this read discovers is reported in the same
    // call.
    s.DirectFill();
    if (s.watch == kWatchCarrier && !s.DirectCarrier()) {
      s.carrierLost = true;
      return 0;
    }
    return s.received.empty() ? 0 : 1;
  }
  return 0;
}

int16_t SerialKit::CommReadChar() {
  State& s = *state_;
  // The driver may wait here for a character; the mask keeps only the character's byte.
  if (s.mode == Mode::kFossil) return s.Fossil(fossil::kReceive) & 0xFF;
  if (s.mode == Mode::kDirect) {
    s.DirectFill();
    // This 0 looks the same as a received NUL, so CommCharsWaiting is the way to tell them apart.
    if (s.received.empty()) return 0;
    uint8_t character = s.received.front();
    s.received.pop_front();
    return character;
  }
  return 0;
}

void SerialKit::CommSetDTR(int16_t state) {
  State& s = *state_;
  if (s.mode == Mode::kFossil) {
    s.Fossil(fossil::kSetDtr, state != 0 ? 1 : 0);
  } else if (s.mode == Mode::kDirect && s.modemLines) {
    int lines = TIOCM_DTR;
    ioctl(s.fd, state != 0 ? TIOCMBIS : TIOCMBIC, &lines);
  }
}

void SerialKit::CloseComm() {
  State& s = *state_;
  if (s.mode == Mode::kFossil) s.Fossil(fossil::kDeinitialize);
  if (s.mode == Mode::kDirect) s.DirectClose();
  // Makes a second call harmless. The watch mode, the relay setting and a carrier-lost event not
  // yet taken all outlive the close.
  s.mode = Mode::kClosed;
  s.driver = nullptr;
}

bool SerialKit::TakeCarrierLost() { return std::exchange(state_->carrierLost, false); }

int SerialKit::WaitFd() const {
  if (state_->mode == Mode::kFossil) return state_->driver->WaitFd();
  // Bytes already moved to the queue do not make this readable, so CommCharsWaiting should be
  // asked before waiting on it.
  if (state_->mode == Mode::kDirect) return state_->fd;
  return -1;
}

std::string SerialKit::DevicePath(int16_t port) const {
  int index = DirectPortIndex(port);
  return index < 0 ? std::string() : state_->devices[index];
}

// Nothing turns this off again; a port already open keeps its mode until the next OpenComm.
void SerialKit::UseRelayLink() { state_->relayLink = true; }
