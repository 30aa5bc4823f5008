// ctest label: quick
// The serial kit in FOSSIL mode, against a fake driver that logs every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "tests/support/fake_fossil.h"
#include "tests/support/param_names.h"

namespace {

using Call = FakeFossilDriver::CallRecord;

// Each test gets a fresh fake and a fresh kit. The fake takes the place of the process-wide driver
// only in SetUp, after the kit has been constructed, so these tests rely on the kit reading
// platform().fossil when it is used.
class SerialFossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    formerDriver_ = platform().fossil;
    platform().fossil = &driver;
  }
  // Runs before the members are destroyed, so the global pointer never outlives the fake it points
  // to.
  void TearDown() override { platform().fossil = formerDriver_; }

  // Opens COM2 (driver port 1) at the speed and with the handshake digit.
  int16_t Open(int32_t speed, int16_t handshake = 0) {
    // Neither of the answers the tests expect (6484 or 0), so an OpenComm that left it unwritten
    // would show.
    int16_t answer = 77;
    kit.OpenComm(2, answer, 8, 0, speed, handshake, 1);
    return answer;
  }
  // Speed 0 leaves out the set-line call. The log is emptied last, so a test counts only the calls
  // made after the opening and the watch.
  void OpenWatched() {
    Open(0);
    kit.CommCarrierWatch(2);
    driver.calls.clear();
  }

  FakeFossilDriver driver;
  SerialKit kit;

 private:
  FossilDriver* formerDriver_ = nullptr;
};

struct SpeedCase {
  int32_t speed;
  // The speed code sits in the top three bits and 8 data bits are 0x03: 2400 gives 0xA0 | 0x03 =
  // 0xA3.
  uint8_t lineBits;  // speed code, no parity, one stop bit, 8 data bits
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
  PrintFields(os, "speed", c.speed, "lineBits", static_cast<int>(c.lineBits));
}

class SerialFossilSpeedTest : public SerialFossilTest,
                              public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialFossilSpeedTest, InitialisesSetsTheLineThenTheFlowControl) {
  // 6484 is 1954h, the signature a FOSSIL driver answers to initialisation.
  EXPECT_EQ(Open(GetParam().speed), 6484);
  // A record holds function, argument and port. Comparing the whole list also fixes the order and
  // rules out extra calls.
  std::vector<Call> expected = {{fossil::kInitialize, 0, 1},
                                {fossil::kSetLine, GetParam().lineBits, 1},
                                {fossil::kFlowControl, 0, 1}};
  EXPECT_EQ(driver.calls, expected);
}

// The three-bit code climbs from 010 for 300 to 111 for 9600, leaving out 011, and then wraps:
// 19200 is 000 and 38400 is 001. That is why the two fastest speeds have the smallest bytes.
INSTANTIATE_TEST_SUITE_P(
    SevenSpeeds, SerialFossilSpeedTest,
    ::testing::Values(SpeedCase{300, 0x43}, SpeedCase{1200, 0x83}, SpeedCase{2400, 0xA3},
                      SpeedCase{4800, 0xC3}, SpeedCase{9600, 0xE3}, SpeedCase{19200, 0x03},
                      SpeedCase{38400, 0x23}),
    NamedBy([](const SpeedCase& c) { return "Speed" + std::to_string(c.speed); }));

TEST_F(SerialFossilTest, SpeedZeroKeepsTheDriversSpeed) {
  EXPECT_EQ(Open(0), 6484);
  EXPECT_EQ(driver.Functions(), (std::vector<uint8_t>{fossil::kInitialize, fossil::kFlowControl}));
}

TEST_F(SerialFossilTest, SevenDataBitsEvenParityReachTheLineBits) {
  int16_t answer = 0;
  kit.OpenComm(1, answer, 7, 2, 2400, 0, 1);
  // Entry 0 is the initialisation, so entry 1 is the line setting. 0xA0 is 2400, 0x18 even parity
  // and 0x02 seven data bits, together 0xBA; COM1 is port 0.
  EXPECT_EQ(driver.calls.at(1), (Call{fossil::kSetLine, 0xA0 | 0x18 | 0x02, 0}));
}

class SerialFossilOddSpeedTest : public SerialFossilTest,
                                 public ::testing::WithParamInterface<int32_t> {};

// A speed outside the table is refused before initialisation. The send and the close afterwards
// must stay silent too, because the refused opening left no port open.
TEST_P(SerialFossilOddSpeedTest, StoresZeroWithoutCallingTheDriver) {
  EXPECT_EQ(Open(GetParam()), 0);
  EXPECT_TRUE(driver.calls.empty());
  kit.CommSendString("x");
  kit.CloseComm();
  EXPECT_TRUE(driver.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(NotInTheTable, SerialFossilOddSpeedTest,
                         ::testing::Values(110, 600, 14400, 57600, 115200, -2400),
                         NamedBy([](int32_t speed) { return "Speed" + NumberName(speed); }));

struct HandshakeCase {
  int16_t digit;
  uint8_t flowControl;
};

void PrintTo(const HandshakeCase& c, std::ostream* os) {
  PrintFields(os, "digit", c.digit, "flowControl", static_cast<int>(c.flowControl));
}

class SerialFossilHandshakeTest : public SerialFossilTest,
                                  public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(SerialFossilHandshakeTest, MapsTheDigitToTheDriversFlowControl) {
  Open(0, GetParam().digit);
  // With speed 0 the flow control is the last call of the opening, so back() finds it.
  EXPECT_EQ(driver.calls.back(), (Call{fossil::kFlowControl, GetParam().flowControl, 1}));
}

// Digits 1 and 2 give 9 and 2, and 3 gives both together: 9 | 2 = 11. Digits outside 0 to 3,
// negative ones included, mean no flow control.
INSTANTIATE_TEST_SUITE_P(
    Digits, SerialFossilHandshakeTest,
    ::testing::Values(HandshakeCase{0, 0}, HandshakeCase{1, 9}, HandshakeCase{2, 2},
                      HandshakeCase{3, 11}, HandshakeCase{4, 0}, HandshakeCase{9, 0},
                      HandshakeCase{-1, 0}),
    NamedBy([](const HandshakeCase& c) { return "Digit" + NumberName(c.digit); }));

TEST_F(SerialFossilTest, NoDriverAnswerStoresTheAnswerAndGoesNoFurther) {
  driver.present = false;
  // A valid speed and handshake are passed on purpose: had the opening gone on after the failed
  // initialisation, a set-line and a flow-control call would appear in the log.
  EXPECT_EQ(Open(2400, 1), 0);
  EXPECT_EQ(driver.Functions(), std::vector<uint8_t>{fossil::kInitialize});
  // Nothing was opened, so nothing is used or closed either.
  kit.CommSendString("x");
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  kit.CloseComm();
  EXPECT_EQ(driver.calls.size(), 1u);
  EXPECT_EQ(kit.WaitFd(), -1);
}

TEST_F(SerialFossilTest, SendsEachTextAsOneBlockAndFlushesOnlyWhenTheDoorWaits) {
  Open(0);
  driver.calls.clear();
  kit.CommSendString(std::string("a\xff", 2));
  kit.CommSendString("b");
  kit.CommSendString("");
  // The literal is split because a hex escape takes in every hex digit that follows, so "\xffb"
  // would be read as one character.
  EXPECT_EQ(driver.sent, std::string("a\xff"
                                     "b",
                                     3));
  EXPECT_EQ(driver.CountCalls(fossil::kFlushOutput), 0u);
  kit.FlushOutput();
  // Three texts make only two blocks, as the empty one causes no call. The flush is there only
  // because the test asked for it.
  std::vector<Call> expected = {
      {fossil::kWriteBlock, 0, 1}, {fossil::kWriteBlock, 0, 1}, {fossil::kFlushOutput, 0, 1}};
  EXPECT_EQ(driver.calls, expected);
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, WatchedSendAsksForTheCarrierOnceThenTrustsTheBlock) {
  OpenWatched();
  driver.calls.clear();
  kit.CommSendString("ab");
  // One status call serves the whole text, not one for each character.
  EXPECT_EQ(driver.Functions(), (std::vector<uint8_t>{fossil::kStatus, fossil::kWriteBlock}));
}

// A text longer than one block can hold goes in as many as it needs, all of it.
TEST_F(SerialFossilTest, ALongTextGoesInBlocksOfAtMost65535) {
  OpenWatched();
  // 65545 characters make a block of 65535, the most a 16-bit count can hold, and one of 10. The
  // carrier is still asked for only once.
  const std::string text(65535 + 10, 'x');
  kit.CommSendString(text);
  EXPECT_EQ(driver.sent, text);
  EXPECT_EQ(driver.Functions(),
            (std::vector<uint8_t>{fossil::kStatus, fossil::kWriteBlock, fossil::kWriteBlock}));
}

TEST_F(SerialFossilTest, NothingOpenFlushesNothing) {
  kit.FlushOutput();
  EXPECT_TRUE(driver.calls.empty());
}

TEST_F(SerialFossilTest, CarrierAlreadyLostSendsNothing) {
  OpenWatched();
  driver.carrier = false;
  kit.CommSendString("abc");
  EXPECT_TRUE(driver.sent.empty());
  EXPECT_TRUE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, CarrierLostDuringSendStopsAndRaisesTheEventOnce) {
  OpenWatched();
  // The fake drops the carrier once it has taken three characters, so only "abc" of the six gets
  // through.
  driver.carrierAfterSends = 3;
  kit.CommSendString("abcdef");
  EXPECT_EQ(driver.sent, "abc");
  EXPECT_EQ(driver.CountCalls(fossil::kFlushOutput), 0u);
  EXPECT_TRUE(kit.TakeCarrierLost());
  // Taking the event clears it, so a caller sees one loss only once.
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, WithoutTheWatchALostCarrierIsIgnored) {
  Open(0);
  driver.carrier = false;
  driver.Receive("k");
  kit.CommSendString("abc");
  EXPECT_EQ(driver.sent, "abc");
  EXPECT_EQ(kit.CommCharsWaiting(), 1);
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, CharsWaitingAndReadCharUseStatusAndReceive) {
  OpenWatched();
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  driver.Receive("\xe9");
  EXPECT_EQ(kit.CommCharsWaiting(), 1);
  // The byte must come back as 233. Where char is signed, widening it without a cast would give a
  // negative number.
  EXPECT_EQ(kit.CommReadChar(), 0xE9);
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  // Each count costs one status call and the read one receive call; the read asks for no status of
  // its own.
  EXPECT_EQ(driver.Functions(), (std::vector<uint8_t>{fossil::kStatus, fossil::kStatus,
                                                      fossil::kReceive, fossil::kStatus}));
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, CarrierLostWhileWaitingGivesZeroAndRaisesTheEvent) {
  OpenWatched();
  driver.Receive("x");
  driver.carrier = false;
  // A character is still waiting, yet the lost carrier wins and the count is zero.
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  EXPECT_TRUE(kit.TakeCarrierLost());
  EXPECT_FALSE(kit.TakeCarrierLost());
}

TEST_F(SerialFossilTest, DtrAndCloseUseTheirFunctions) {
  Open(0);
  driver.calls.clear();
  kit.CommSetDTR(0);
  kit.CommSetDTR(1);
  kit.CloseComm();
  std::vector<Call> expected = {
      {fossil::kSetDtr, 0, 1}, {fossil::kSetDtr, 1, 1}, {fossil::kDeinitialize, 0, 1}};
  EXPECT_EQ(driver.calls, expected);
  kit.CommSendString("late");
  kit.CloseComm();
  // Still the three calls from before: after the close, neither a send nor a second close reaches
  // the driver.
  EXPECT_EQ(driver.calls.size(), 3u);
  EXPECT_TRUE(driver.sent.empty());
}

class DriverWithFd : public FakeFossilDriver {
 public:
  // An arbitrary number that is only compared, never used as a descriptor.
  int WaitFd() const override { return 42; }
};

// The descriptor is -1 before the opening, the driver's own while open and -1 again after the
// close. This test needs its own driver type, so it swaps and restores the global itself.
TEST(SerialKitWaitFd, IsTheDriversWhileOpen) {
  DriverWithFd driver;
  FossilDriver* former = platform().fossil;
  platform().fossil = &driver;
  SerialKit kit;
  EXPECT_EQ(kit.WaitFd(), -1);
  int16_t answer = 0;
  kit.OpenComm(1, answer, 8, 0, 0, 0, 1);
  EXPECT_EQ(kit.WaitFd(), 42);
  kit.CloseComm();
  EXPECT_EQ(kit.WaitFd(), -1);
  platform().fossil = former;
}

// A waiting character, a dead carrier and an active watch would each have an effect on an open
// port. On a kit that was never opened they must yield zeros, no event and no driver call.
TEST(SerialKitClosed, SendsNothingAndReceivesNothing) {
  FakeFossilDriver driver;
  FossilDriver* former = platform().fossil;
  platform().fossil = &driver;
  driver.Receive("x");
  driver.carrier = false;
  SerialKit kit;
  kit.CommCarrierWatch(2);
  kit.CommSendString("hello");
  EXPECT_EQ(kit.CommCharsWaiting(), 0);
  EXPECT_EQ(kit.CommReadChar(), 0);
  kit.CommSetDTR(0);
  kit.CloseComm();
  EXPECT_FALSE(kit.TakeCarrierLost());
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(kit.WaitFd(), -1);
  platform().fossil = former;
}

}  // namespace
