// ctest label: quick
// The FOSSIL driver over the door's standard streams: a real socket pair (telnet), a real
// pty and real pipes stand for the connection the BBS hands down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fossil_driver.h"
#include "platform/hang_up.h"
#include "platform/stdio_fossil.h"
#include "tests/support/other_user.h"
#include "tests/support/own_process.h"
#include "tests/support/param_names.h"

namespace {

using namespace std::string_literals;

const std::string kGreeting =
    "\xff\xfb\x01"   // WILL ECHO
    "\xff\xfb\x03"   // WILL SGA
    "\xff\xfd\x03";  // DO SGA

// Reads exactly `size` bytes; the poll's time limit only keeps a broken driver from
// hanging the test.
std::string ReadExactly(int fd, size_t size) {
  std::string bytes;
  while (bytes.size() < size) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    char buffer[256];
    ssize_t count = read(fd, buffer, std::min(sizeof buffer, size - bytes.size()));
    if (count <= 0) break;
    bytes.append(buffer, count);
  }
  return bytes;
}

// What is readable right now, without waiting.
std::string ReadAvailable(int fd) {
  std::string bytes;
  pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
    char buffer[256];
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) break;
    bytes.append(buffer, count);
  }
  return bytes;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The stream has ended: it reads as its end, or as an error, instead of blocking.
bool AtEnd(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  char byte;
  return poll(&ready, 1, 5000) > 0 && read(fd, &byte, 1) <= 0;
}

bool Readable(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  return poll(&ready, 1, 0) > 0;
}

class Driver {
 public:
  Driver(int in, int out, int stallLimitMs = StdioFossil::kStallLimitMs)
      : fossil_(in, out, stallLimitMs) {}
  uint16_t Call(uint8_t function, uint8_t argument = 0) {
    return fossil_.Call(function, argument, 0);
  }
  // As the door looks after a wait: it flushes (08h) before every wait, and only then does
  // the driver look at the connection again once it found nothing there.
  bool Carrier() {
    Call(fossil::kFlushOutput);
    return (Call(fossil::kStatus) & fossil::kCarrierDetect) != 0;
  }
  bool Waiting() {
    Call(fossil::kFlushOutput);
    return (Call(fossil::kStatus) & fossil::kReceiveReady) != 0;
  }
  void Send(const std::string& text) {
    for (char c : text) Call(fossil::kTransmit, static_cast<uint8_t>(c));
    Call(fossil::kFlushOutput);
  }
  uint16_t Block(const std::string& text) {
    return fossil_.WriteBlock(text.data(), static_cast<uint16_t>(text.size()), 0);
  }
  // Every character waiting now, through 03h and 02h as the serial kit reads them.
  std::string Drain() {
    std::string text;
    while (Waiting()) text += static_cast<char>(Call(fossil::kReceive));
    return text;
  }
  int WaitFd() const { return fossil_.WaitFd(); }

 private:
  StdioFossil fossil_;
};

// Sends far more than the connection holds to a caller who reads none of it: the driver
// gives up after its stall limit instead of blocking the door for ever.
// The fixture's driver is replaced by one with a short stall limit on the same streams.
void ExpectStalledCallerLost(std::unique_ptr<Driver>& fixtureDriver, int in, int out) {
  fixtureDriver.reset();
  fixtureDriver = std::make_unique<Driver>(in, out, 200);
  Driver& driver = *fixtureDriver;
  ASSERT_EQ(driver.Call(fossil::kInitialize), fossil::kSignature);
  const auto start = std::chrono::steady_clock::now();
  for (int sent = 0; sent < (8 << 20) && driver.Carrier(); sent += 4096) {
    for (int i = 0; i < 4096; ++i) driver.Call(fossil::kTransmit, 'x');
  }
  EXPECT_FALSE(driver.Carrier());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A caller who sends nothing on a line that is merely writable leaves the key wait asleep.
void ExpectIdleWaitAsleep(Driver& driver) {
  EXPECT_TRUE(driver.Carrier());
  EXPECT_FALSE(Readable(driver.WaitFd()));
}

class StdioFossilSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
    driver = std::make_unique<Driver>(ends_[0], ends_[0]);
    ASSERT_EQ(driver->Call(fossil::kInitialize), fossil::kSignature);
    ASSERT_EQ(ReadExactly(caller, kGreeting.size()), kGreeting);
  }
  void TearDown() override {
    driver.reset();
    close(ends_[0]);
    if (caller >= 0) close(caller);
  }

  int ends_[2] = {-1, -1};
  int& caller = ends_[1];
  std::unique_ptr<Driver> driver;
};

TEST_F(StdioFossilSocketTest, NegotiationNeverReachesTheDoor) {
  WriteAll(caller,
           "\xff\xfd\x01"  // DO ECHO, the answer to our offer
           "a"
           "\xff\xfb\x18"                          // WILL TERMINAL-TYPE, refused
           "b\xff\xff"                             // an escaped 255
           "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0"  // a window size sub-negotiation
           "c\xff\xf6"                             // ARE YOU THERE
           "d"s);
  EXPECT_EQ(driver->Drain(),
            "ab\xff"
            "cd");
  EXPECT_EQ(ReadAvailable(caller), "\xff\xfe\x18");  // DONT TERMINAL-TYPE
}

TEST_F(StdioFossilSocketTest, ACommandSplitAcrossReadsStaysOutOfTheData) {
  WriteAll(caller, "x\xff");
  EXPECT_EQ(driver->Drain(), "x");
  WriteAll(caller, "\xfb");
  EXPECT_FALSE(driver->Waiting());
  WriteAll(caller, "\x03y");  // WILL SGA, the answer to our DO
  EXPECT_EQ(driver->Drain(), "y");
  EXPECT_EQ(ReadAvailable(caller), "");
}

struct LineEndCase {
  std::string fromClient;
  std::string toDoor;
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
  PrintFields(os, "fromClient", c.fromClient, "toDoor", c.toDoor);
}

class StdioFossilLineEndTest : public StdioFossilSocketTest,
                               public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(StdioFossilLineEndTest, ClientLineEndsBecomeALoneCr) {
  WriteAll(caller, GetParam().fromClient);
  EXPECT_EQ(driver->Drain(), GetParam().toDoor);
}

INSTANTIATE_TEST_SUITE_P(Ends, StdioFossilLineEndTest,
                         ::testing::Values(LineEndCase{"q\r\n", "q\r"},
                                           LineEndCase{std::string("q\r\0", 3), "q\r"},
                                           LineEndCase{"q\r", "q\r"}, LineEndCase{"\r\r\n", "\r\r"},
                                           LineEndCase{"\n", "\n"},
                                           LineEndCase{"a\r\nb\r\nc", "a\rb\rc"}),
                         NamedBy([](const LineEndCase& c) { return BytesName(c.fromClient); }));

TEST_F(StdioFossilSocketTest, ALineEndSplitAcrossReadsIsStillOneCr) {
  WriteAll(caller, "\r");
  EXPECT_EQ(driver->Drain(), "\r");
  WriteAll(caller, std::string("\0z", 2));
  EXPECT_EQ(driver->Drain(), "z");
}

// A text handed over one byte at a time (01h) or as one block (19h) goes out the same.
struct SendWay {
  const char* name;
  bool block;
};

void PrintTo(const SendWay& way, std::ostream* os) { *os << way.name; }

class StdioFossilSendTest : public StdioFossilSocketTest,
                            public ::testing::WithParamInterface<SendWay> {
 protected:
  void Hand(const std::string& text) {
    if (GetParam().block) {
      EXPECT_EQ(driver->Block(text), text.size());
      return;
    }
    for (char c : text) driver->Call(fossil::kTransmit, static_cast<uint8_t>(c));
  }
};

TEST_P(StdioFossilSendTest, A255SentIsDoubled) {
  Hand(
      "A\xff"
      "B\xff");
  driver->Call(fossil::kFlushOutput);
  EXPECT_EQ(ReadExactly(caller, 6),
            "A\xff\xff"
            "B\xff\xff");
}

TEST_P(StdioFossilSendTest, OutputWaitsInTheBufferUntilFlushed) {
  Hand("hi");
  EXPECT_EQ(ReadAvailable(caller), "");
  driver->Call(fossil::kFlushOutput);
  EXPECT_EQ(ReadExactly(caller, 2), "hi");
}

TEST_P(StdioFossilSendTest, AFullBufferGoesOutWithoutAFlush) {
  Hand(std::string(3000, 'y'));
  EXPECT_EQ(ReadAvailable(caller), "");
  Hand(std::string(3000, 'z'));
  const size_t arrived = ReadAvailable(caller).size();
  EXPECT_GE(arrived, 4096u);
  // One by one, the buffer goes out each time it is full, and the rest waits.
  if (!GetParam().block) {
    EXPECT_LT(arrived, 6000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, StdioFossilSendTest,
                         ::testing::Values(SendWay{"OneByOne", false}, SendWay{"AsABlock", true}),
                         ByName());

TEST_F(StdioFossilSocketTest, ABlockForACallerWhoHasGoneIsNotTaken) {
  EXPECT_EQ(driver->Block("here"), 4);
  close(caller);
  caller = -1;
  EXPECT_FALSE(driver->Carrier());
  EXPECT_EQ(driver->Block("late"), 0);
}

bool ReceiveReady(uint16_t status) { return (status & fossil::kReceiveReady) != 0; }

// A redrawn screen asks for the status before every text: only the first look after a
// wait costs a read.
TEST_F(StdioFossilSocketTest, AStatusLooksAgainOnlyAfterTheDoorWaits) {
  EXPECT_FALSE(ReceiveReady(driver->Call(fossil::kStatus)));
  WriteAll(caller, "k");
  EXPECT_FALSE(ReceiveReady(driver->Call(fossil::kStatus)));
  driver->Call(fossil::kFlushOutput);
  EXPECT_TRUE(ReceiveReady(driver->Call(fossil::kStatus)));
  EXPECT_EQ(driver->Call(fossil::kReceive), 'k');
}

TEST_F(StdioFossilSocketTest, AFullReadLooksAgainWithoutAWait) {
  const std::string flood(3000, 'f');
  WriteAll(caller, flood);
  std::string taken;
  while (ReceiveReady(driver->Call(fossil::kStatus))) {
    taken += static_cast<char>(driver->Call(fossil::kReceive));
  }
  EXPECT_EQ(taken, flood);
}

TEST_F(StdioFossilSocketTest, ACallerWhoStopsReadingIsCarrierLossAfterTheStallLimit) {
  ExpectStalledCallerLost(driver, ends_[0], ends_[0]);
}

TEST_F(StdioFossilSocketTest, AnIdleCallerLeavesTheWaitAsleep) { ExpectIdleWaitAsleep(*driver); }

TEST_F(StdioFossilSocketTest, CarrierIsPresentWhileTheConnectionIsOpen) {
  EXPECT_TRUE(driver->Carrier());
  EXPECT_FALSE(Readable(driver->WaitFd()));
  WriteAll(caller, "k");
  EXPECT_TRUE(Readable(driver->WaitFd()));
}

TEST_F(StdioFossilSocketTest, EndOfInputIsCarrierLoss) {
  close(caller);
  caller = -1;
  EXPECT_FALSE(driver->Carrier());
  EXPECT_TRUE(Readable(driver->WaitFd()));
  EXPECT_EQ(driver->Call(fossil::kReceive), 0);
}

TEST_F(StdioFossilSocketTest, ABrokenPipeIsCarrierLoss) {
  ASSERT_EQ(shutdown(caller, SHUT_RD), 0);
  driver->Send("gone?");
  EXPECT_FALSE(driver->Carrier());
}

TEST_F(StdioFossilSocketTest, DroppingDtrShutsTheSocketDown) {
  driver->Call(fossil::kTransmit, '!');
  driver->Call(fossil::kSetDtr, 0);
  EXPECT_EQ(ReadExactly(caller, 1), "!");  // the pending output goes out first
  EXPECT_TRUE(AtEnd(caller));
  EXPECT_FALSE(driver->Carrier());
}

// The program catches the hang-up signals from its start (platform/hang_up.h); the driver
// takes one for the carrier gone.
class StdioFossilSignalTest : public StdioFossilSocketTest,
                              public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaction(signal, nullptr, &former_[signal]);
    InstallHangUpSignals();
    StdioFossilSocketTest::SetUp();
  }
  void TearDown() override {
    StdioFossilSocketTest::TearDown();
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) sigaction(signal, &former_[signal], nullptr);
  }

 private:
  struct sigaction former_[32]{};
};

// The signal once noted stays with the process: each case raises it in a process of its own.
TEST_P(StdioFossilSignalTest, AHangUpSignalIsCarrierLoss) {
  InOwnProcess([&] {
    ASSERT_EQ(raise(GetParam()), 0);
    EXPECT_TRUE(HangUpSignalled());
    EXPECT_FALSE(driver->Carrier());
    EXPECT_TRUE(Readable(driver->WaitFd()));
    EXPECT_TRUE(Readable(HangUpWaitFd()));
    driver->Call(fossil::kDeinitialize);
    // A signal that came before the driver was opened counts as well.
    EXPECT_EQ(driver->Call(fossil::kInitialize), fossil::kSignature);
    EXPECT_FALSE(driver->Carrier());
    EXPECT_TRUE(Readable(driver->WaitFd()));
  });
  EXPECT_FALSE(HangUpSignalled());
}

INSTANTIATE_TEST_SUITE_P(Signals, StdioFossilSignalTest, ::testing::Values(SIGHUP, SIGTERM, SIGINT),
                         NamedBy([](int signal) {
                           return std::string("SIG") + sigabbrev_np(signal);
                         }));

// A board's telnet reaches the door over TCP: a screen must not wait for the caller's
// acknowledgement of the one before (Nagle's algorithm). The BBS gets its socket back as
// it was.
TEST(StdioFossilTcp, TurnsNagleOffForTheSessionOnly) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(door, 0);
  auto noDelay = [door] {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(door, IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value;
  };
  ASSERT_EQ(noDelay(), 0);
  {
    Driver driver(door, door);
    ASSERT_EQ(driver.Call(fossil::kInitialize), fossil::kSignature);
    EXPECT_NE(noDelay(), 0);
    driver.Send("menu");
    EXPECT_EQ(ReadExactly(client, kGreeting.size() + 4), kGreeting + "menu");
    driver.Call(fossil::kDeinitialize);
    EXPECT_EQ(noDelay(), 0);
  }
  for (int fd : {door, client, listener}) close(fd);
}

TEST(StdioFossil, AnswersNoSignatureWhenAStreamIsClosed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[1]);
  StdioFossil fossil(ends[0], ends[1]);
  EXPECT_NE(fossil.Call(fossil::kInitialize, 0, 0), fossil::kSignature);
  EXPECT_EQ(fossil.Call(fossil::kStatus, 0, 0) & fossil::kCarrierDetect, 0);
  close(ends[0]);
}

class StdioFossilPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&terminal, &door, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(door, &before), 0);
    driver = std::make_unique<Driver>(door, door);
    ASSERT_EQ(driver->Call(fossil::kInitialize), fossil::kSignature);
  }
  void TearDown() override {
    driver.reset();
    close(door);
    if (terminal >= 0) close(terminal);
  }

  int terminal = -1;  // the BBS's side
  int door = -1;
  termios before{};
  std::unique_ptr<Driver> driver;
};

TEST_F(StdioFossilPtyTest, IsRawForTheSessionAndRestoredAtTheEnd) {
  ASSERT_TRUE(before.c_lflag & ICANON);
  termios during;
  ASSERT_EQ(tcgetattr(door, &during), 0);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_oflag & OPOST);
  driver->Call(fossil::kDeinitialize);
  termios after;
  ASSERT_EQ(tcgetattr(door, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST_F(StdioFossilPtyTest, BytesPassUntouchedBothWays) {
  WriteAll(terminal, "a\r\n\xff\x03");
  EXPECT_EQ(driver->Drain(), "a\r\n\xff\x03");
  driver->Send("x\n\xff");
  EXPECT_EQ(ReadExactly(terminal, 3), "x\n\xff");
}

TEST_F(StdioFossilPtyTest, ATerminalThatStopsReadingIsCarrierLossAfterTheStallLimit) {
  ExpectStalledCallerLost(driver, door, door);
  EXPECT_TRUE(isatty(door));
  EXPECT_EQ(fcntl(door, F_GETFL) & O_NONBLOCK, 0);  // the BBS's own description unchanged
}

TEST_F(StdioFossilPtyTest, AnIdleCallerLeavesTheWaitAsleep) { ExpectIdleWaitAsleep(*driver); }

TEST_F(StdioFossilPtyTest, TheTerminalHangingUpIsCarrierLoss) {
  EXPECT_TRUE(driver->Carrier());
  close(terminal);
  terminal = -1;
  EXPECT_FALSE(driver->Carrier());
  EXPECT_TRUE(Readable(driver->WaitFd()));
}

TEST_F(StdioFossilPtyTest, DroppingDtrRestoresTheTerminalAndLetsItGo) {
  driver->Call(fossil::kSetDtr, 0);
  EXPECT_FALSE(driver->Carrier());
  EXPECT_FALSE(isatty(door));
  EXPECT_NE(fcntl(door, F_GETFD), -1);  // the number stays taken
  EXPECT_TRUE(AtEnd(terminal));         // no slave side left: the terminal sees the hang-up
}

class StdioFossilPipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    driver = std::make_unique<Driver>(input[0], output[1]);
    ASSERT_EQ(driver->Call(fossil::kInitialize), fossil::kSignature);
  }
  void TearDown() override {
    driver.reset();
    for (int fd : {input[0], input[1], output[0], output[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  std::unique_ptr<Driver> driver;
};

TEST_F(StdioFossilPipesTest, BytesPassUntouched) {
  WriteAll(input[1], "\r\n\xff");
  EXPECT_EQ(driver->Drain(), "\r\n\xff");
  driver->Send("\xff\r\n");
  EXPECT_EQ(ReadExactly(output[0], 3), "\xff\r\n");
}

TEST_F(StdioFossilPipesTest, APipeNobodyReadsIsCarrierLossAfterTheStallLimit) {
  ExpectStalledCallerLost(driver, input[0], output[1]);
  EXPECT_EQ(fcntl(output[1], F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(StdioFossilPipesTest, AnIdleCallerLeavesTheWaitAsleep) { ExpectIdleWaitAsleep(*driver); }

// The caller's reading side going while the door waits for a key, with nothing to write:
// the wait wakes, and the caller has gone.
TEST_F(StdioFossilPipesTest, TheReaderGoingWakesTheWaitAndIsCarrierLoss) {
  ASSERT_TRUE(driver->Carrier());
  close(output[0]);
  output[0] = -1;
  EXPECT_TRUE(Readable(driver->WaitFd()));
  EXPECT_FALSE(driver->Carrier());
}

TEST_F(StdioFossilPipesTest, AReceiveWaitingForAKeyEndsWhenTheReaderGoes) {
  close(output[0]);
  output[0] = -1;
  InOwnProcess(
      [&] {
        EXPECT_EQ(driver->Call(fossil::kReceive), 0);
        EXPECT_EQ(driver->Call(fossil::kStatus) & fossil::kCarrierDetect, 0);
      },
      10);
}

TEST_F(StdioFossilPipesTest, EndOfInputIsCarrierLoss) {
  EXPECT_TRUE(driver->Carrier());
  close(input[1]);
  input[1] = -1;
  EXPECT_FALSE(driver->Carrier());
}

TEST_F(StdioFossilPipesTest, DroppingDtrClosesTheStreams) {
  driver->Call(fossil::kTransmit, 'k');
  driver->Call(fossil::kSetDtr, 0);
  EXPECT_EQ(ReadExactly(output[0], 1), "k");
  EXPECT_TRUE(AtEnd(output[0]));
  EXPECT_FALSE(driver->Carrier());
}

// Output to a regular file (a BBS's log of the session) goes where the file's description
// writes: appended, when opened to append.
TEST(StdioFossil, AnOutputFileOpenedToAppendIsAppendedTo) {
  char path[] = "/tmp/gsoutXXXXXX";
  const int made = mkstemp(path);
  ASSERT_GE(made, 0);
  WriteAll(made, "before\r\n");
  close(made);
  const int out = open(path, O_WRONLY | O_APPEND);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  {
    Driver driver(input[0], out);
    ASSERT_EQ(driver.Call(fossil::kInitialize), fossil::kSignature);
    driver.Send("after");
  }
  for (int fd : {out, input[0], input[1]}) close(fd);
  char bytes[64] = {};
  const int in = open(path, O_RDONLY);
  EXPECT_EQ(std::string(bytes, read(in, bytes, sizeof bytes)), "before\r\nafter");
  close(in);
  unlink(path);
}

// A line of another user (a pty or pipe of root's, the door a user of its own) cannot be
// opened again to write without blocking; its caller who never reads is still lost after the
// stall limit, and the BBS's description of the line keeps blocking.
struct ForeignLineCase {
  std::string name;
  bool terminal;
};

void PrintTo(const ForeignLineCase& c, std::ostream* os) { *os << c.name; }

class StdioFossilForeignLineTest : public ::testing::TestWithParam<ForeignLineCase> {};

TEST_P(StdioFossilForeignLineTest, ACallerWhoNeverReadsIsCarrierLossAfterTheStallLimit) {
  const int other = OtherUserId();
  if (other < 0) GTEST_SKIP() << "needs root, to run the driver as another user than the line's";
  int caller = -1;  // the BBS's end, never read
  int door = -1;
  int keys[2] = {-1, -1};
  if (GetParam().terminal) {
    ASSERT_EQ(openpty(&caller, &door, nullptr, nullptr, nullptr), 0);
  } else {
    int shown[2];
    ASSERT_EQ(pipe(shown), 0);
    ASSERT_EQ(pipe(keys), 0);
    caller = shown[0];
    door = shown[1];
  }
  const int in = GetParam().terminal ? door : keys[0];
  InOwnProcess(
      [&] {
        ASSERT_TRUE(BecomeUser(other));
        const std::string again = "/proc/self/fd/" + std::to_string(door);
        const int reopened = open(again.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_LT(reopened, 0) << "the line is the driver's user's own";
        std::unique_ptr<Driver> driver;
        ExpectStalledCallerLost(driver, in, door);
        EXPECT_EQ(fcntl(door, F_GETFL) & O_NONBLOCK, 0);
      },
      30);
  for (int fd : {caller, door, keys[0], keys[1]}) {
    if (fd >= 0) close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, StdioFossilForeignLineTest,
                         ::testing::Values(ForeignLineCase{"RootsPty", true},
                                           ForeignLineCase{"RootsPipe", false}),
                         ByName());

}  // namespace
