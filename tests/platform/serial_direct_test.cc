// ctest label: quick
// The serial kit driving a serial device directly; a real pty stands for the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/serial_kit.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

// Port `port` (1-4) of a kit whose devices are in `dir` leads to `device`.
void Wire(const TempDir& dir, int port, const std::string& device) {
  // Ports count from 1 and device names from 0: port 2 is `ttyS1`.
  const std::string link = dir.path() + "/ttyS" + std::to_string(port - 1);
  std::filesystem::remove(link);
  std::filesystem::create_symlink(device, link);
}

// Joins a kit to a pty: the kit opens the device end through a link in a temporary directory,
// while the test plays the remote side on `line`. Nothing is wired at the start, so a test that
// skips `Open` meets a missing device.
class SerialDirectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    ASSERT_EQ(openpty(&line, &device, name, nullptr, nullptr), 0);
    devicePath = name;
  }
  void TearDown() override {
    // The kit closes first, while the pty still exists, so it can put back the settings it found.
    kit.CloseComm();
    close(device);
    if (line >= 0) close(line);
  }

  // Opens the pty as COM<port> (1-4).
  int Open(int16_t port, int16_t answer, int32_t speed, int16_t handshake) {
    // `answer` is this helper's own copy, so whatever the kit does to the word is not seen by the
    // tests.
    Wire(ports, port, devicePath);
    return kit.OpenComm(port, answer, 8, 0, speed, handshake, 0);
  }
  termios Settings() const {
    // Terminal settings belong to the device and not to a descriptor, so this one shows what the
    // kit set through its own.
    termios settings{};
    tcgetattr(device, &settings);
    return settings;
  }
  // Gathers at least `size` bytes unless the line stays silent for five seconds or ends. A read
  // may bring more than was asked for, and those bytes are kept, so a surplus shows up in the
  // comparison.
  std::string ReadLine(size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
      pollfd ready = {line, POLLIN, 0};
      if (poll(&ready, 1, 5000) <= 0) break;
      char buffer[64];
      ssize_t count = read(line, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, count);
    }
    return bytes;
  }
  void HangUp() {
    close(line);
    // Marks the end as closed so that `TearDown` does not close the number a second time.
    line = -1;
  }

  int line = -1;    // the far end of the line
  int device = -1;  // kept open to look at the device's settings
  std::string devicePath;
  TempDir ports;  // where the kit's four devices are; none until a test wires one
  // Built from `ports`, so it must be declared after it.
  SerialKit kit{ports.path() + "/ttyS"};
};

TEST_F(SerialDirectTest, Com2At9600WithRtsCts) {
  ASSERT_EQ(Open(2, 5, 9600, 2), 0);
  termios settings = Settings();
  EXPECT_EQ(cfgetospeed(&settings), B9600);
  EXPECT_EQ(cfgetispeed(&settings), B9600);
  // The character size is a field of several bits, so it is masked and compared as a whole.
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(settings.c_cflag & (PARENB | CSTOPB));
  EXPECT_TRUE(settings.c_cflag & CRTSCTS);
  EXPECT_FALSE(settings.c_iflag & (IXON | IXOFF));
  EXPECT_FALSE(settings.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(settings.c_oflag & OPOST);
}

struct HandshakeCase {
  int16_t digit;
  bool xonXoff;
  bool rtsCts;
};

// googletest calls this to show the case's fields in a failure message.
void PrintTo(const HandshakeCase& c, std::ostream* os) {
  PrintFields(os, "digit", c.digit, "xonXoff", c.xonXoff, "rtsCts", c.rtsCts);
}

class SerialDirectHandshakeTest : public SerialDirectTest,
                                  public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(SerialDirectHandshakeTest, SelectsTheFlowControl) {
  ASSERT_EQ(Open(1, 0, 0, GetParam().digit), 0);
  termios settings = Settings();
  // True only when both bits are set; XON/XOFF is expected in both directions or not at all.
  EXPECT_EQ((settings.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), GetParam().xonXoff);
  EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, GetParam().rtsCts);
}

// Digits outside 0 to 3 act as the nearer end: 9 turns on both kinds like 3, and -1 neither, like
// 0.
INSTANTIATE_TEST_SUITE_P(
    Digits, SerialDirectHandshakeTest,
    ::testing::Values(HandshakeCase{0, false, false}, HandshakeCase{1, true, false},
                      HandshakeCase{2, false, true}, HandshakeCase{3, true, true},
                      HandshakeCase{9, true, true}, HandshakeCase{-1, false, false}),
    NamedBy([](const HandshakeCase& c) { return "Digit" + NumberName(c.digit); }));

struct AddressCase {
  int16_t port;  // a number or an I/O base address
  int index;     // which /dev/ttySn
};

void PrintTo(const AddressCase& c, std::ostream* os) {
  PrintFields(os, "port", c.port, "index", c.index);
}

class SerialDirectAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SerialDirectAddressTest, NamesTheUsualPorts) {
  // Only the name is asked of the default kit, so no real port of the machine is opened.
  EXPECT_EQ(SerialKit().DevicePath(GetParam().port),
            "/dev/ttyS" + std::to_string(GetParam().index));
  TempDir ports;
  SerialKit kit(ports.path() + "/ttyS");
  EXPECT_EQ(kit.DevicePath(GetParam().port),
            ports.path() + "/ttyS" + std::to_string(GetParam().index));
  char name[128];
  int line;
  int device;
  ASSERT_EQ(openpty(&line, &device, name, nullptr, nullptr), 0);
  // `Wire` counts from 1, hence the added one: base 0x3E8 has index 2 and is wired as port 3,
  // `ttyS2`. No other link exists, so the open succeeds only if the kit picks that device.
  Wire(ports, GetParam().index + 1, name);
  int16_t answer = 0;
  ASSERT_EQ(kit.OpenComm(GetParam().port, answer, 8, 0, 0, 0, 0), 0);
  kit.CloseComm();
  close(device);
  close(line);
}

INSTANTIATE_TEST_SUITE_P(Ports, SerialDirectAddressTest,
                         ::testing::Values(AddressCase{1, 0}, AddressCase{2, 1}, AddressCase{3, 2},
                                           AddressCase{4, 3}, AddressCase{0x3F8, 0},
                                           AddressCase{0x2F8, 1}, AddressCase{0x3E8, 2},
                                           AddressCase{0x2E8, 3}),
                         NamedBy([](const AddressCase& c) {
                           char name[16];
                           // Small values are port numbers and the rest base addresses: 1 gives
                           // `Com1`, 0x3F8 gives `Base3F8`.
                           std::snprintf(name, sizeof name, c.port < 0x100 ? "Com%d" : "Base%X",
                                         c.port);
                           return std::string(name);
                         }));

TEST_F(SerialDirectTest, SpeedZeroKeepsTheDevicesSpeed) {
  termios settings = Settings();
  // Sets a known speed before the open, so that finding it afterwards shows that speed 0 changed
  // nothing.
  cfsetospeed(&settings, B2400);
  cfsetispeed(&settings, B2400);
  ASSERT_EQ(tcsetattr(device, TCSANOW, &settings), 0);
  ASSERT_EQ(Open(2, 0, 0, 0), 0);
  termios now = Settings();
  EXPECT_EQ(cfgetospeed(&now), B2400);
}

TEST_F(SerialDirectTest, CloseRestoresTheFormerSettings) {
  termios before = Settings();
  // The pty has to start in line mode. Otherwise the raw mode set by the open might change nothing
  // here, and finding the same flags later would prove little.
  ASSERT_TRUE(before.c_lflag & ICANON);
  // Handshake 3 touches both the input and the control flags, which gives the close more to undo.
  ASSERT_EQ(Open(2, 0, 19200, 3), 0);
  kit.CloseComm();
  termios after = Settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(kit.WaitFd(), -1);
}

TEST_F(SerialDirectTest, SendsAndReceivesEveryByteAsItIs) {
  ASSERT_EQ(Open(2, 0, 9600, 0), 0);
  kit.CommCarrierWatch(2);
  // CR, LF and 255 are the bytes that output processing or an escaping protocol would alter.
  kit.CommSendString("hi\r\n\xff");
  EXPECT_EQ(ReadLine(5), "hi\r\n\xff");
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  ASSERT_EQ(write(line, "q\xe9", 2), 2);
  pollfd ready = {kit.WaitFd(), POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 5000), 1);
  // Two bytes are queued, yet the answer is 1: it says whether something waits, not how much.
  EXPECT_EQ(kit.CommCharsWaiting(), 1);
  EXPECT_EQ(kit.CommReadChar(), 'q');
  EXPECT_EQ(kit.CommCharsWaiting(), 1);
  // The byte comes back as 233 and not as a negative character value.
  EXPECT_EQ(kit.CommReadChar(), 0xE9);
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  kit.CommSetDTR(0);  // a pty has no modem lines: nothing to drop, nothing fails
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialDirectTest, AHungUpLineIsCarrierLossWhenWatched) {
  ASSERT_EQ(Open(2, 0, 0, 0), 0);
  kit.CommCarrierWatch(2);
  HangUp();
  // Asking for input is what notices the hang-up; it answers 0 as on a quiet line and notes the
  // loss.
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  EXPECT_TRUE(kit.TakeCarrierLost());
  // Taking the loss clears it, so one event is reported once. The send below meets the dead line
  // again and raises a new one.
  EXPECT_FALSE(kit.TakeCarrierLost());
  kit.CommSendString("anyone?");
  EXPECT_TRUE(kit.TakeCarrierLost());
}

// The same calls on the same dead line, but without `CommCarrierWatch`: they still do no harm, and
// no loss is noted.
TEST_F(SerialDirectTest, AHungUpLineRaisesNothingUnwatched) {
  ASSERT_EQ(Open(2, 0, 0, 0), 0);
  HangUp();
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  kit.CommSendString("anyone?");
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialDirectTest, AMissingDeviceAnswersItsDosError) {
  int16_t answer = 0;
  // No link was wired, so the device path does not exist, and the open answers 53.
  EXPECT_EQ(kit.OpenComm(1, answer, 8, 0, 2400, 0, 0), 53);
  EXPECT_EQ(kit.WaitFd(), -1);
  // After a failed open the kit has no device: sending is quietly dropped and nothing is ever
  // waiting.
  kit.CommSendString("x");
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
}

TEST_F(SerialDirectTest, ANonTerminalDeviceIsRefused) {
  // This device opens without trouble but has no terminal settings, so it is refused with 57,
  // distinct from the 53 of a missing one.
  Wire(ports, 1, "/dev/null");
  int16_t answer = 0;
  EXPECT_EQ(kit.OpenComm(1, answer, 8, 0, 2400, 0, 0), 57);
  EXPECT_EQ(kit.WaitFd(), -1);
}

TEST_F(SerialDirectTest, AnUnknownPortIsADeviceNotAvailable) {
  int16_t answer = 0;
  // 7 is neither a port from 1 to 4 nor one of the four base addresses, and neither is 0x300. Such
  // a port has an empty path, and opening it answers 68.
  EXPECT_EQ(kit.DevicePath(7), "");
  EXPECT_EQ(kit.OpenComm(7, answer, 8, 0, 2400, 0, 0), 68);
  EXPECT_EQ(kit.OpenComm(0x300, answer, 8, 0, 2400, 0, 0), 68);
}

}  // namespace
