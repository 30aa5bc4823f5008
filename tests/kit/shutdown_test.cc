// ctest label: quick
// DoorShutdown and the ways a run ends: what is written back, where the program ends, and
// what it closes.
#include "kit/session/shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "game/entry.h"
#include "kit/files/player_record.h"
#include "kit/line/serial_link.h"
#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

// Counts the entries of /proc/self/fd. Opening that directory takes a descriptor of its own, which
// is counted too, so the result is of use for comparing two calls and not as an exact number.
size_t OpenDescriptors() {
  return static_cast<size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// Keeps PLAYER.DAT and INFO.1 as they were before the run, so that a test can compare the files
// byte for byte with what the end of the run left.
class ShutdownTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    players = LordFile("PLAYER.DAT");
    info = LordFile("INFO.1");
  }
  std::string LordFile(const std::string& name) const {
    return ReadTextFile(lord.lordDir + "/" + name);
  }
  // What the sysop's screen must look like once the door is gone: 25 rows of 80 blanks, the window
  // open again from row 1 to row 25 and out to column 80, and attribute 7, light grey on black.
  void ExpectScreenRestored() const {
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(console().state().winTop, 1);
    EXPECT_EQ(console().state().winBottom, 25);
    EXPECT_EQ(console().state().winRight, 80);
    EXPECT_EQ(console().state().localAttr, 7);
  }
  std::string players;
  std::string info;
};

// How a run that has started ends.
struct EndCase {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*end)();
  bool writesBack;
  // The log line without its time stamp, line end included; empty when the end logs nothing.
  std::string logged;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "writesBack", c.writesBack, "logged", c.logged);
}

class RunEndTest : public ShutdownTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEndTest, WritesBackWhenAskedAndEndsInLordsDirectory) {
  // Taken before the kit starts, so the count after the run shows whether files or ports opened on
  // the way were left open.
  const size_t descriptors = OpenDescriptors();
  ASSERT_TRUE(RunProgram([this] {
    StartKit();
    // Start-up has moved to the module's directory. Without this check the later look at the
    // current directory could pass though the end moved nowhere.
    ASSERT_TRUE(fs::equivalent(fs::current_path(), lord.igmDir));
    run().player.gold = 4242;
    run().session.timeLeft = 17;
    GetParam().end();
  }));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));
  EXPECT_EQ(OpenDescriptors(), descriptors);
  ExpectScreenRestored();
  const std::string log = ErrorLog();
  // The stamp, such as 12-22-2026-12:03:00, is 10 + 1 + 8 = 19 characters. A shorter log, the
  // empty one above all, is compared whole, because substr past the end would throw.
  EXPECT_EQ(log.size() < 19 ? log : log.substr(19), GetParam().logged);
  if (GetParam().writesBack) {
    const std::string after = LordFile("PLAYER.DAT");
    EXPECT_EQ(SavedPlayer().gold, 4242);
    // The caller has the first record; the bytes behind it belong to other players and must come
    // through the write-back unchanged.
    EXPECT_EQ(after.substr(kRecordSize), players.substr(kRecordSize));
    std::vector<std::string> lines = ReadLines(lord.lordDir + "/INFO.1");
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[4], "17");
    EXPECT_EQ(lines[3], "FAIRY NO");
  } else {
    EXPECT_EQ(LordFile("PLAYER.DAT"), players);
    EXPECT_EQ(LordFile("INFO.1"), info);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndTest,
    ::testing::Values(
        EndCase{"Quit", [] { DoorShutdown(1); }, true, ""},
        EndCase{"WithoutWriteBack", [] { DoorShutdown(0); }, false, ""},
        EndCase{"TimeExpired", [] { FatalExit("Time expired! Terminating ...", 1); }, true,
                "Time expired! Terminating ...\r\n"},
        EndCase{"FatalWithoutWriteBack", [] { FatalExit("Something wrong, Terminating...", 0); },
                false, "Something wrong, Terminating...\r\n"},
        EndCase{"CarrierLost", [] { CarrierLost(); }, true, "Carrier Lost!!, Terminating...\r\n"}),
    ByName());

// The DOS form of a Linux path: a drive, backslashes, a final backslash.
std::string DosDir(const std::string& linuxPath) {
  // "/tmp/x/IGM" first becomes "C:/tmp/x/IGM\" and then, with its slashes turned, "C:\tmp\x\IGM\".
  std::string dos = "C:" + linuxPath + "\\";
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

TEST_F(ShutdownTest, DosFormSetUpEndsInLordsDirectory) {
  WriteConfig(lord.igmDir, DosDir(lord.lordDir), DosDir(lord.igmDir));
  const std::string moduleDir = DosDir(lord.igmDir);
  Check([] { run().player.gold = 99; });
  Keys("qY");
  // The switch names the directory without its final backslash, while the lines of VORNIK.DAT have
  // it: both forms have to lead to the same place.
  ASSERT_TRUE(RunDoor("/CP" + moduleDir.substr(0, moduleDir.size() - 1) + " /N1"));
  // The session keeps the DOS form in a field of 31 characters, so the expected text is cut or
  // filled to the same length.
  EXPECT_EQ(run().session.lordDir, FixedText(DosDir(lord.lordDir), 31));
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));
  EXPECT_EQ(SavedPlayer().gold, 99);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ShutdownTest, LocalSessionNeverClosesThePort) {
  // A port the kit holds open behind the door's back would be closed by a CloseComm.
  int16_t status = 0;
  ASSERT_EQ(serial.OpenComm(1, status, 8, 0, 38400, 0, 1), 0);
  // Forgets the calls made by opening the port above, so what is counted below comes from the
  // door's run alone.
  fossil.calls.clear();
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(run().session.localMode, 1);
  EXPECT_EQ(fossil.CountCalls(fossil::kDeinitialize), 0u);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ShutdownTest, FossilSessionClosesThePortOnceAtTheEnd) {
  UseFossilCaller();
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(run().session.localMode, 0);
  EXPECT_EQ(fossil.CountCalls(fossil::kDeinitialize), 1u);
  // Closing must also be the last thing asked of the driver: a call after it would go to a port
  // that is no longer open.
  EXPECT_EQ(fossil.calls.back().function, fossil::kDeinitialize);
  EXPECT_EQ(ErrorLog(), "");
  ExpectScreenRestored();
}

// Named ahead because each needs the other: TerminalCase has a pointer to a function that takes
// the test, and the test class takes TerminalCase as its parameter.
class SysopTerminalAtEndTest;

// Whether an end of the run put the sysop's terminal to use.
struct TerminalCase {
  const char* name;
  bool fossilCaller;
  // Runs after the caller is set up and before the door starts; it brings about the failure that
  // ends the run.
  void (*prepare)(SampleLord& lord, SysopTerminalAtEndTest& test);
  bool attached;
};

void PrintTo(const TerminalCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "fossilCaller", c.fossilCaller, "attached", c.attached);
}

class SysopTerminalAtEndTest : public ShutdownTest,
                               public ::testing::WithParamInterface<TerminalCase> {
 public:
  // Public, so that the table's lambdas, which are no members of the class, can cause these
  // failures.
  void HangUpNow() { HangUp(); }
  void FailReturnToLord() { files.Fail(FailingFileSystem::Op::kChangeDir, "LORD", 76); }
};

TEST_P(SysopTerminalAtEndTest, IsNeverTheFossilCallersStreams) {
  bool attached = false;
  platform().attachSysopTerminal = [&attached] { attached = true; };
  if (GetParam().fossilCaller) UseFossilCaller();
  GetParam().prepare(lord, *this);
  ASSERT_TRUE(RunDoor());
  // Shows that the run ended by a logged failure. An ordinary quit could leave the terminal
  // unattached too and prove nothing.
  EXPECT_NE(ErrorLog(), "");
  EXPECT_EQ(attached, GetParam().attached);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SysopTerminalAtEndTest,
    ::testing::Values(TerminalCase{"FossilCarrierLost", true,
                                   [](SampleLord&, SysopTerminalAtEndTest& t) { t.HangUpNow(); },
                                   false},
                      TerminalCase{"FossilNoNodeFile", true,
                                   [](SampleLord& lord, SysopTerminalAtEndTest&) {
                                     fs::remove(lord.lordDir + "/NODE1.DAT");
                                   },
                                   false},
                      TerminalCase{"FossilTrapBusy", true,
                                   [](SampleLord& lord, SysopTerminalAtEndTest& t) {
                                     // Two failures in one run: the node file is gone, and then
                                     // the move back to LORD's directory is refused as well.
                                     fs::remove(lord.lordDir + "/NODE1.DAT");
                                     t.FailReturnToLord();
                                   },
                                   false},
                      // Before the drop file is read nobody knows whose terminal this is.
                      TerminalCase{"NoConfigFile", true,
                                   [](SampleLord& lord, SysopTerminalAtEndTest&) {
                                     fs::remove(lord.igmDir + "/VORNIK.DAT");
                                   },
                                   true},
                      TerminalCase{"LocalNoNodeFile", false,
                                   [](SampleLord& lord, SysopTerminalAtEndTest&) {
                                     fs::remove(lord.lordDir + "/NODE1.DAT");
                                   },
                                   true}),
    ByName());

TEST_F(ShutdownTest, EveryEndExitsWithCodeZero) {
  for (bool stops : {false, true}) {
    if (stops) fs::remove(lord.lordDir + "/INFO.1");
    Keys("qY");
    run() = DoorRun{};  // each end in a run of its own
    InstallDoorEnds();
    run().session.commandTail = DefaultTail();
    // No end gives -1, so a GameEntry that returned without throwing ProgramEnd would fail the
    // comparison below.
    int code = -1;
    try {
      GameEntry();
    } catch (const ProgramEnd& end) {
      code = end.code;
    }
    EXPECT_EQ(code, 0) << (stops ? "stopped at start-up" : "quit");
    EXPECT_EQ(ErrorLog().empty(), !stops);
  }
}

// VORNIK.DAT is what names LORD's directory, and without it the run must still end there, with no
// call made to the fossil driver.
TEST_F(ShutdownTest, StopBeforeTheDropFileTouchesNoPort) {
  fs::remove(lord.igmDir + "/VORNIK.DAT");
  ASSERT_TRUE(RunDoor());
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));
}

}  // namespace
