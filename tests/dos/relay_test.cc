// ctest label: dosbox
// GORSWALD.EXE in DOSBox, between a scripted caller on COM1 and a fake host on COM2.
// One boot plays several visits in a row, as LORD would on one node, each followed by a
// marker file that proves control came back to the batch.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "tests/dos/dos_board.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// VORNIK.ERR's lines as patterns: the date and time the module writes first, and the texts.
const std::string kLogTime = "\\d\\d-\\d\\d-\\d{4}-\\d\\d:\\d\\d:\\d\\d";
const std::string kNoHostLine =
    "Gorsewald host did not answer on COM2 \\(the default, no GORSLINK\\)!!!, Terminating...\r\n";
const std::string kNoCarrierLine =
    "No carrier on the caller's COM1 \\(DCD off, DSR off, CTS off, RI off\\): start the "
    "emulator afresh for every caller \\(SYSOP\\.md, section 3\\.1\\)!!!, Terminating...\r\n";

std::string AllByteValues() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

// A pattern that holds every byte value, DLE included, many times over.
std::string Burst(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

class RelayBoard : public ::testing::Test {
 protected:
  // Visit n ends with C:\BACKn.TXT.
  std::vector<std::string> Batch(int visits) {
    std::vector<std::string> lines = {"SETCOM 3"};  // 38400 bit/s, as LORD leaves it
    for (int visit = 1; visit <= visits; ++visit) {
      lines.push_back(drive.moduleCommand);
      lines.push_back("ECHO back > C:\\BACK" + std::to_string(visit) + ".TXT");
    }
    return lines;
  }
  bool Back(int visit, int seconds) {
    return PollUntil(
        [&] { return PathExists(drive.root() + "/BACK" + std::to_string(visit) + ".TXT"); },
        seconds);
  }
  // The host dials the emulator's COM2 (DOSBox 0.74 dials out only once a session), and
  // the relay's hello comes as the batch starts the module. With `leftOvers`, keep-alives
  // and data of a visit the host lost come before the port frame.
  void Greet(int portFlags = 0, bool leftOvers = false) {
    ASSERT_TRUE(host.Connect(hostPort.port(), 10)) << "COM2 does not listen";
    int version = 0;
    std::string tail;
    ASSERT_TRUE(host.ReadHello(&version, &tail, 10));
    EXPECT_EQ(version, 1);
    EXPECT_EQ(tail, " /CPC:\\GORSWALD /N1");
    if (leftOvers) {
      host.SendControl('K');
      host.SendData("left over");
      host.SendControl('K');
    }
    host.SendPort(portFlags, 1, 0);
  }
  // The host's N: the driver, COM1, the modem status without its change bits, the tail.
  void ExpectNoCarrierFrame(bool fossil, int status) {
    ASSERT_EQ(host.noCarrier.size(), 24u) << host.noCarrier;
    const std::string port = {fossil ? '\1' : '\0', '\1', '\0'};
    EXPECT_EQ(host.noCarrier.substr(0, 3), port);
    EXPECT_EQ(static_cast<unsigned char>(host.noCarrier[3]) & 0xF8, status);
    EXPECT_EQ(host.noCarrier.substr(4), "\x13 /CPC:\\GORSWALD /N1");
  }
  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  BoardDrive drive;
  FakeHost host;
  LineCaller caller;
  ReservedPort hostPort;
};

TEST_F(RelayBoard, RelaysEveryByteAndEndsEveryWayBackToTheBatch) {
  DosBox box({drive.root(), hostPort.port(), HostLink::kHostDials, Batch(7)});
  ASSERT_TRUE(caller.Connect(box.callerPort(), 10));

  {
    SCOPED_TRACE("the host goes away without E: its DSR drops, back within 5 seconds");
    Greet();
    host.SendData("so long");
    EXPECT_TRUE(caller.ReadUntil("so long", 5));
    const Clock::time_point gone = Clock::now();
    host.Close();
    EXPECT_TRUE(Back(1, 6));
    EXPECT_LT(SecondsSince(gone), 5.0);
  }
  {
    SCOPED_TRACE("a refusal: its text reaches the caller, nothing else happens");
    ASSERT_TRUE(host.Connect(hostPort.port(), 10));
    int version = 0;
    std::string tail;
    ASSERT_TRUE(host.ReadHello(&version, &tail, 10));
    host.SendRefusal("The hunting grounds are closed tonight.");
    host.Close();
    EXPECT_TRUE(caller.ReadUntil("The hunting grounds are closed tonight.\r\n", 5))
        << caller.received;
    EXPECT_TRUE(Back(2, 5));
  }
  {
    SCOPED_TRACE(
        "a lost visit's keep-alives and data before the port frame are let be; then all 256 "
        "values both ways, a big burst under flow control, the host's end");
    Greet(0, true);
    caller.received.clear();
    host.SendData(AllByteValues());
    EXPECT_TRUE(caller.ReadCount(256, 5));
    EXPECT_EQ(caller.received, AllByteValues());
    caller.Send(AllByteValues());
    EXPECT_TRUE(host.ReadData(256, 5));
    EXPECT_EQ(host.data, AllByteValues());

    // Three times what the relay holds, at the bridge's 115200 bit/s toward a caller at
    // 38400: without S and G bytes would be lost.
    const std::string burst = Burst(24 * 1024);
    caller.received.clear();
    std::thread reader([&] { caller.ReadCount(burst.size(), 30); });
    EXPECT_TRUE(host.SendFlowControlled(burst, 30));
    reader.join();
    EXPECT_EQ(caller.received.size(), burst.size());
    EXPECT_TRUE(caller.received == burst) << "the burst arrived changed";
    EXPECT_TRUE(host.WaitFrame('G', 5));
    EXPECT_NE(host.frames.find("SG"), std::string::npos) << host.frames;

    host.SendData("farewell");
    host.SendControl('E');
    host.Close();
    EXPECT_TRUE(caller.ReadUntil("farewell", 5));
    EXPECT_TRUE(Back(3, 5));
  }
  {
    SCOPED_TRACE("a host that sends keep-alives falls silent: back 4 seconds after its last");
    Greet();
    for (int beat = 0; beat < 3; ++beat) {
      host.SendControl('K');
      usleep(500000);
    }
    const Clock::time_point silent = Clock::now();
    EXPECT_TRUE(Back(4, 8));
    EXPECT_GT(SecondsSince(silent), 3.4);
    EXPECT_LT(SecondsSince(silent), 5.0);
    host.Close();
  }
  {
    SCOPED_TRACE("no host: one clear line to the caller, a VORNIK.ERR line, back to LORD");
    caller.received.clear();
    EXPECT_TRUE(caller.ReadUntil(
        "\r\nGorsewald is not available right now, please try again later.\r\n", 10))
        << caller.received;
    EXPECT_TRUE(Back(5, 5));
    const std::string log = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
    EXPECT_TRUE(std::regex_match(log, std::regex(kLogTime + kNoHostLine))) << log;
  }
  {
    SCOPED_TRACE("the caller hangs up: C, and the relay waits for the host's E");
    Greet();
    host.SendData("still there?");
    EXPECT_TRUE(caller.ReadUntil("still there?", 5));
    caller.HangUp();
    EXPECT_TRUE(host.WaitFrame('C', 5)) << host.frames;
    // The door saves now; meanwhile the relay must not return.
    usleep(1500000);
    EXPECT_FALSE(PathExists(drive.root() + "/BACK6.TXT"));
    ASSERT_TRUE(caller.Connect(box.callerPort(), 5));  // the next caller, for visit 7
    host.SendControl('E');
    host.Close();
    // Connected again before the next run, which says N once and does not wait.
    ASSERT_TRUE(host.Connect(hostPort.port(), 10));
    EXPECT_TRUE(Back(6, 5));
  }
  {
    SCOPED_TRACE(
        "the boot's second caller: DOSBox shows no carrier, so no visit; one line each to the "
        "caller, VORNIK.ERR and the host, and back to LORD at once");
    caller.received.clear();
    EXPECT_TRUE(caller.ReadUntil("\r\nGorsewald cannot be used on this line now.\r\n", 5))
        << caller.received;
    EXPECT_TRUE(Back(7, 2));
    EXPECT_TRUE(host.WaitFrame('N', 2)) << host.frames;
    EXPECT_EQ(host.frames, "N");
    ExpectNoCarrierFrame(false, 0x00);
    const std::string log = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
    EXPECT_TRUE(
        std::regex_match(log, std::regex(kLogTime + kNoHostLine + kLogTime + kNoCarrierLine)))
        << log;
  }
  EXPECT_EQ(box.WaitExit(10), 0);
}

TEST_F(RelayBoard, ReachesTheCallerThroughAFossilDriverAndLeavesItAsFound) {
  InfoFile info;
  info.name = "Bob";
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(drive.lord.lordDir, 1, info);
  std::filesystem::copy_file(FOSSIL_COM, drive.root() + "/FOSSIL.COM");
  std::vector<std::string> batch = Batch(3);
  batch.insert(batch.begin() + 1, "FOSSIL");  // after LORD has set the line
  batch.push_back("FOSSIL /COUNT > C:\\COUNT.TXT");
  DosBox box({drive.root(), hostPort.port(), HostLink::kHostDials, batch});
  ASSERT_TRUE(caller.Connect(box.callerPort(), 10));

  {
    SCOPED_TRACE("no host: the line reaches the caller through the driver");
    EXPECT_TRUE(caller.ReadUntil(
        "\r\nGorsewald is not available right now, please try again later.\r\n", 10))
        << caller.received;
    EXPECT_TRUE(Back(1, 5));
  }
  {
    SCOPED_TRACE("all 256 values both ways through the driver, then a hang-up");
    Greet(1);
    caller.received.clear();
    host.SendData(AllByteValues());
    EXPECT_TRUE(caller.ReadCount(256, 5));
    EXPECT_EQ(caller.received, AllByteValues());
    caller.Send(AllByteValues());
    EXPECT_TRUE(host.ReadData(256, 5));
    EXPECT_EQ(host.data, AllByteValues());
    caller.HangUp();
    EXPECT_TRUE(host.WaitFrame('C', 5)) << host.frames;
    ASSERT_TRUE(caller.Connect(box.callerPort(), 5));
    host.SendControl('E');
    host.Close();
    ASSERT_TRUE(host.Connect(hostPort.port(), 10));
    EXPECT_TRUE(Back(2, 5));
  }
  {
    SCOPED_TRACE("the next caller: the driver shows no carrier, and says so to the caller");
    caller.received.clear();
    EXPECT_TRUE(caller.ReadUntil("\r\nGorsewald cannot be used on this line now.\r\n", 5))
        << caller.received;
    EXPECT_TRUE(Back(3, 2));
    EXPECT_TRUE(host.WaitFrame('N', 2)) << host.frames;
    ExpectNoCarrierFrame(true, 0x08);  // bit 3 as FOSSIL drivers set it
    EXPECT_NE(ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR")
                  .find("No carrier on the caller's COM1 (FOSSIL) (DCD off, DSR off, CTS off, "
                        "RI off)"),
              std::string::npos);
  }
  EXPECT_EQ(box.WaitExit(10), 0);
  // Every initialisation of the driver was undone.
  EXPECT_EQ(ReadFileBytes(drive.root() + "/COUNT.TXT"), "inits 06, deinits 06\r\n");
}

// A relay told to reach the host on a port the emulator does not have says which port it
// tried and who chose it, so the sysop tells a wrong port from a host that is down.
TEST_F(RelayBoard, NamesTheBridgePortItTriedAndWhereItCameFrom) {
  std::vector<std::string> batch = {"SET GORSLINK=3"};
  const std::vector<std::string> visit = Batch(1);
  batch.insert(batch.end(), visit.begin(), visit.end());
  DosBox box({drive.root(), hostPort.port(), HostLink::kHostDials, batch});
  EXPECT_TRUE(Back(1, 10));
  const std::string log = ReadFileBytes(drive.lord.igmDir + "/VORNIK.ERR");
  EXPECT_NE(log.find("No bridge port for the Gorsewald host on COM3 (GORSLINK)!!!, "
                     "Terminating...\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(box.WaitExit(10), 0);
}

}  // namespace
