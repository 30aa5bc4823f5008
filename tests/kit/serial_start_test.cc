// ctest label: quick
// StartSerial's decisions and the carrier-lost handler it arms, in in-process sessions.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/line/serial_link.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

using Call = FakeFossilDriver::CallRecord;

class SerialStartTest : public SessionTest {
 protected:
  // A FOSSIL session on COM1 with the drop file's two speeds.
  void Fossil(int32_t baudRate, int32_t lockedRate) {
    // The test then calls StartSerial, which works from these session fields. A rate of 0 for both
    // leaves no speed to set, as the carrier tests below do.
    run().session.comPort = 1;
    run().session.baudRate = baudRate;
    run().session.lockedRate = lockedRate;
    run().session.useFossil = 1;
    run().session.handshake = 2;     // forced off for the FOSSIL driver
    run().session.fossilAnswer = 5;  // replaced by the driver's answer
  }
  // Counts how often the message stands in the error log. The tests ask for exactly 1, because a
  // shutdown that ran twice would still pass a plain search.
  size_t LogLines(const std::string& message) const {
    std::string log = ErrorLog();
    size_t count = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) {
      ++count;
    }
    return count;
  }
};

struct SpeedCase {
  int32_t baudRate;
  int32_t lockedRate;
  // A 0 here means that the speed was given up and the port is used as the driver has it.
  int32_t used;             // baudRate afterwards
  std::vector<Call> calls;  // what the driver saw
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
  PrintFields(os, "baudRate", c.baudRate, "lockedRate", c.lockedRate, "used", c.used, "calls",
              c.calls);
}

class SerialStartSpeedTest : public SerialStartTest,
                             public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SerialStartSpeedTest, OpensTheDriverWithTheSpeedItCanSet) {
  Fossil(GetParam().baudRate, GetParam().lockedRate);
  // RunProgram answers false when the code comes back by itself and true when the run was ended
  // inside it, so this line says that StartSerial returned normally.
  EXPECT_FALSE(RunProgram([] { StartSerial(); }));
  EXPECT_EQ(fossil.calls, GetParam().calls);
  EXPECT_EQ(run().session.baudRate, GetParam().used);
  EXPECT_EQ(run().session.handshake, 0);
  EXPECT_EQ(run().session.fossilAnswer, 6484);
}

// A locked rate above 0 replaces the baud rate; 0 and -1 do not. The calls are initialize (0x04),
// set speed (0x00) and flow control (0x0F). In the speed byte the low five bits stay 00011 and the
// top three carry the rate: 0xA3 is 101 for 2400, 0x23 is 001 for 38400, 0x03 is 000 for 19200.
// For 57600 and 115200 the speed call is left out and the rate becomes 0.
INSTANTIATE_TEST_SUITE_P(
    DropFileSpeeds, SerialStartSpeedTest,
    ::testing::Values(SpeedCase{2400, 0, 2400, {{0x04, 0, 0}, {0x00, 0xA3, 0}, {0x0F, 0, 0}}},
                      SpeedCase{2400, 38400, 38400, {{0x04, 0, 0}, {0x00, 0x23, 0}, {0x0F, 0, 0}}},
                      SpeedCase{2400, 57600, 0, {{0x04, 0, 0}, {0x0F, 0, 0}}},
                      SpeedCase{115200, 0, 0, {{0x04, 0, 0}, {0x0F, 0, 0}}},
                      SpeedCase{19200, -1, 19200, {{0x04, 0, 0}, {0x00, 0x03, 0}, {0x0F, 0, 0}}}),
    NamedBy([](const SpeedCase& c) {
      // The locked rate can be -1, and a test name may not hold a minus sign, so it goes through
      // NumberName.
      return "Baud" + std::to_string(c.baudRate) + "_Locked" + NumberName(c.lockedRate);
    }));

struct FailureCase {
  int32_t baudRate;
  bool driverPresent;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  PrintFields(os, "baudRate", c.baudRate, "driverPresent", c.driverPresent);
}

class SerialStartFailureTest : public SerialStartTest,
                               public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SerialStartFailureTest, EndsWithTheFossilMessage) {
  Fossil(GetParam().baudRate, 0);
  fossil.present = GetParam().driverPresent;
  EXPECT_TRUE(RunProgram([] { StartSerial(); }));
  // 14400 ends the run even with a driver there, unlike 57600, which just goes without the speed
  // call. A missing driver ends it at any of the rates tried, 0 included. The message must come
  // once, and not as a lost carrier.
  EXPECT_EQ(LogLines("Fossil Initialization error!!!, Terminating...\r\n"), 1u);
  EXPECT_FALSE(ScreenHas("Carrier Lost"));
  // The port was never opened, so the shutdown closes nothing.
  EXPECT_EQ(fossil.CountCalls(fossil::kDeinitialize), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialStartFailureTest,
                         ::testing::Values(FailureCase{14400, true}, FailureCase{2400, false},
                                           FailureCase{0, false}),
                         NamedBy([](const FailureCase& c) {
                           return "Baud" + std::to_string(c.baudRate) +
                                  (c.driverPresent ? "_Driver" : "_NoDriver");
                         }));

TEST_F(SerialStartTest, ADirectPortThatCannotBeOpenedEndsTheRun) {
  run().session.comPort = 2;
  run().session.baudRate = 2400;
  run().session.useFossil = 0;
  // The device name is this prefix and the port number less one, so port 2 becomes "no-such-tty1"
  // in the message. With useFossil 0 the FOSSIL driver must not be called at all.
  SerialKit missing(root + "/no-such-tty");
  platform().serial = &missing;
  EXPECT_TRUE(RunProgram([] { StartSerial(); }));
  EXPECT_EQ(LogLines("Serial port " + root +
                     "/no-such-tty1 could not be opened (error #53)!!!, Terminating...\r\n"),
            1u);
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(SerialStartTest, ALostCarrierEndsNothingBeforeStartSerial) {
  Fossil(0, 0);
  int16_t answer = 0;
  // Opens the port and sets the carrier watch by hand, without StartSerial. The handler that ends
  // the run is therefore not armed, and sending and polling on the dead line just return.
  OpenComm(1, answer, 8, 0, 0, 0, 1);
  CommCarrierWatch(2);
  fossil.carrier = false;
  EXPECT_FALSE(RunProgram([] {
    CommSendString("x");
    CommCharsWaiting();
  }));
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(SerialStartTest, ALostCarrierEndsTheRunOnceStarted) {
  Fossil(0, 0);
  EXPECT_FALSE(RunProgram([] { StartSerial(); }));
  fossil.carrier = false;
  // The handler armed in the first run still holds in this one. The loss is noticed when the port
  // is next polled, not at the moment the carrier goes.
  EXPECT_TRUE(RunProgram([] { CommCharsWaiting(); }));
  EXPECT_EQ(LogLines("Carrier Lost!!, Terminating...\r\n"), 1u);
}

TEST_F(SerialStartTest, ALostCarrierEndsNothingOnceClosed) {
  Fossil(0, 0);
  EXPECT_FALSE(RunProgram([] { StartSerial(); }));
  // Closing must disarm the handler too, or a late send or poll would end a run that has already
  // let go of its port. The port is released once, by this call.
  CloseComm();
  fossil.carrier = false;
  EXPECT_FALSE(RunProgram([] {
    CommSendString("late");
    CommCharsWaiting();
  }));
  EXPECT_EQ(fossil.CountCalls(fossil::kDeinitialize), 1u);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(SerialStartTest, ACallerDroppingAtTheMenuIsSavedWithOneLogLine) {
  UseFossilCaller();
  HangUp();
  EXPECT_TRUE(RunDoor());
  EXPECT_EQ(LogLines("Carrier Lost!!, Terminating...\r\n"), 1u);
  // The shutdown after the hang-up closes the port once, just as it logs the loss once.
  EXPECT_EQ(fossil.CountCalls(fossil::kDeinitialize), 1u);
}

TEST_F(SerialStartTest, ACallerDroppingDuringOutputEndsTheRun) {
  UseFossilCaller();
  fossil.carrierAfterSends = 20;
  EXPECT_TRUE(RunDoor());
  // The carrier goes after 20 bytes, and exactly 20 arrived: the rest of the output, and anything
  // the shutdown writes, must not go to the dead line.
  EXPECT_EQ(fossil.sent.size(), 20u);
  EXPECT_EQ(LogLines("Carrier Lost!!, Terminating...\r\n"), 1u);
}

TEST_F(SerialStartTest, TheHandlerDoesNotRunAgainDuringItsOwnShutdown) {
  UseFossilCaller();
  HangUp();
  // Saving fails: the error trap's notice to the caller meets the dead line again.
  files.Fail(FailingFileSystem::Op::kWriteAt, "PLAYER.DAT", 57, 2);
  EXPECT_TRUE(RunDoor());
  // The failed write to PLAYER.DAT brings in the error trap while the carrier shutdown is under
  // way. Both messages stand in the log once, so the second meeting with the dead line did not
  // start the handler over.
  EXPECT_EQ(LogLines("Carrier Lost!!, Terminating...\r\n"), 1u);
  EXPECT_EQ(LogLines("Program error #57, Terminating...\r\n"), 1u);
}

}  // namespace
