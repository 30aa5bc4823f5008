// ctest label: quick
// The door's side of the DOS relay's link: its standard streams as a plain 8-bit line,
// whatever port and driver the drop file names.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "platform/stdio_fossil.h"
#include "tests/support/temp_dir.h"

namespace {

std::string EveryByteValue() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string ReadExactly(int fd, size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    char buffer[512];
    ssize_t count = read(fd, buffer, std::min(sizeof buffer, size - bytes.size()));
    if (count <= 0) break;
    bytes.append(buffer, static_cast<size_t>(count));
  }
  return bytes;
}

bool Readable(int fd, int milliseconds = 0) {
  pollfd ready = {fd, POLLIN, 0};
  return poll(&ready, 1, milliseconds) > 0;
}

class RelayLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    fossil = std::make_unique<StdioFossil>(ends_[0], ends_[0]);
    fossil->SetTransparent();
    formerDriver_ = platform().fossil;
    platform().fossil = fossil.get();
    kit.UseRelayLink();
  }
  void TearDown() override {
    kit.CloseComm();
    platform().fossil = formerDriver_;
    fossil.reset();
    close(ends_[0]);
    close(relay);
  }

  int ends_[2] = {-1, -1};
  int& relay = ends_[1];
  std::unique_ptr<StdioFossil> fossil;
  TempDir ports;  // where the kit's direct ports would be opened
  SerialKit kit{ports.path() + "/ttyS"};

 private:
  FossilDriver* formerDriver_ = nullptr;
};

// A socket, yet no telnet: no greeting, no 255 doubled, no IAC or CR NUL taken away.
TEST_F(RelayLinkTest, EveryByteValuePassesBothWaysUntouched) {
  int16_t status = 0;
  ASSERT_EQ(kit.OpenComm(1, status, 8, 0, 38400, 0, 1), 0);
  EXPECT_EQ(status, static_cast<int16_t>(fossil::kSignature));
  EXPECT_FALSE(Readable(relay, 100));
  kit.CommSendString(EveryByteValue());
  kit.FlushOutput();  // what is sent waits in the driver until then
  EXPECT_EQ(ReadExactly(relay, 256), EveryByteValue());

  const std::string in = EveryByteValue() + "\xff\xfd\x01" + "\r\n\r" + std::string(1, '\0');
  ASSERT_EQ(write(relay, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  std::string got;
  for (int tries = 0; got.size() < in.size() && tries < 1000; ++tries) {
    if (kit.CommCharsWaiting() == 1)
      got.push_back(static_cast<char>(kit.CommReadChar()));
    else
      Readable(ends_[0], 5);
  }
  EXPECT_EQ(got, in);
}

struct OpenCase {
  const char* name;
  int16_t port;
  int32_t speed;
  int16_t fossilFlag;
  int16_t answer;  // what the word held before the open
  int16_t answerAfter;
};

class RelayLinkOpenTest : public RelayLinkTest, public ::testing::WithParamInterface<OpenCase> {};

// A direct-mode drop file opens no serial device (the pty here would take the bytes), and a
// speed the FOSSIL table lacks stops nothing: the relay set the caller's line itself.
TEST_P(RelayLinkOpenTest, OpensTheStreamsWhateverTheDropFileSays) {
  int line = -1;
  int device = -1;
  char name[128];
  ASSERT_EQ(openpty(&line, &device, name, nullptr, nullptr), 0);
  for (int port = 0; port < 4; ++port) {
    std::filesystem::create_symlink(name, ports.path() + "/ttyS" + std::to_string(port));
  }
  const OpenCase& c = GetParam();
  int16_t status = c.answer;
  EXPECT_EQ(kit.OpenComm(c.port, status, 8, 0, c.speed, 2, c.fossilFlag), 0);
  EXPECT_EQ(status, c.answerAfter);
  kit.CommCarrierWatch(2);
  kit.CommSendString("hello");
  kit.FlushOutput();
  EXPECT_EQ(ReadExactly(relay, 5), "hello");
  EXPECT_FALSE(Readable(line, 100));
  close(relay);
  relay = -1;
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  EXPECT_TRUE(kit.TakeCarrierLost());
  close(line);
  close(device);
}

INSTANTIATE_TEST_SUITE_P(DropFiles, RelayLinkOpenTest,
                         ::testing::Values(OpenCase{"DirectCom2", 2, 115200, 0, 3, 3},
                                           OpenCase{"DirectUartBase", 0x3E8, 9600, 0, 0, 0},
                                           OpenCase{"FossilAtAnOddSpeed", 1, 57600, 1, 0,
                                                    static_cast<int16_t>(fossil::kSignature)}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
