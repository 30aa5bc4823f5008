// ctest label: quick
// The command tail, and DoorStartup's way through the command line, the configuration
// file, the drop files and the player record, with every failure it stops on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/screen/local_console.h"
#include "kit/session/startup.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lord/command_tail.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/video.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"
#include "tests/support/video_rows.h"

namespace {

namespace fs = std::filesystem;

// The screen as the sysop's terminal is given it, each time.
class ScreenShots : public Display {
 public:
  // The push copies the whole video memory, so later drawing leaves earlier shots as they were and
  // tests can index back from the end.
  void Present(const VideoMemory& video) override { shots.push_back(video); }
  std::vector<VideoMemory> shots;
};

// Keeps the screen as it stands when the error log is opened.
class LogWatch : public FailingFileSystem {
 public:
  // The screen is copied before the call is passed on, so whatever the trap had shown by then is
  // caught. One entry per opening also lets a test count how often the log was opened.
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override {
    if (path.find("VORNIK.ERR") != std::string::npos) atLog.push_back(platform().video);
    return FailingFileSystem::Open(path, mode, file);
  }
  std::vector<VideoMemory> atLog;
};

std::string Blank() { return std::string(VideoMemory::kColumns, ' '); }

class StartupTest : public SessionTest {
 protected:
  // The base set-up goes first, so the clock, display and file system assigned here are the ones
  // in force when the door runs.
  void SetUp() override {
    SessionTest::SetUp();
    // The log stamps are compared to the second: 09:07:00 means the run stopped before the banner,
    // 09:07:01 that the banner's one-second pause had passed.
    clock.Set(2026, 3, 5, 9, 7, 0);
    platform().display = &shots;
    platform().files = &watch;
  }
  // Gathers names only, so comparing two results shows files that were added or removed. Changed
  // contents have to be checked separately.
  std::set<std::string> LordFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(lord.lordDir)) {
      names.insert(entry.path().filename());
    }
    return names;
  }
  std::string LordFile(const std::string& name) const {
    return ReadTextFile(lord.lordDir + "/" + name);
  }
  // LORD's directory as the door spells it, with its final backslash.
  std::string DosLordDir() const { return UpperCase(lord.lordDir) + "\\"; }

  // The message stood alone on a cleared window while FatalExit paused, and the program
  // left the whole screen clear.
  void ExpectShownAlone(const std::string& message) const {
    // Guards the index below, which would wrap around with fewer than two shots. A failing ASSERT
    // in a helper leaves only the helper, and the calling test goes on.
    ASSERT_GE(shots.shots.size(), 2u);
    // The last shot is the cleared screen at the end of the program, so the one before it shows
    // the message during the pause.
    const VideoMemory& paused = shots.shots[shots.shots.size() - 2];
    EXPECT_EQ(RowText(paused, 1), FixedText(message, 80));
    EXPECT_EQ(paused.Attr(1, 1), 7);
    // Stops one row short of the bottom: the last row lies outside the door's window and may still
    // hold text during the pause. The loop over the final shot includes it, because by then the
    // whole screen must be blank.
    for (int row = 2; row < VideoMemory::kRows; ++row) EXPECT_EQ(RowText(paused, row), Blank());
    const VideoMemory& last = shots.shots.back();
    for (int row = 1; row <= VideoMemory::kRows; ++row) EXPECT_EQ(RowText(last, row), Blank());
  }

  ScreenShots shots;
  LogWatch watch;
};

// A start-up that stops. `message` may hold "{LORD}", LORD's directory in the door's form.
struct FailureCase {
  const char* name;
  // Breaks one thing in the sample directories or the command tail before the door runs. A plain
  // function pointer is enough because the lambdas in the table capture nothing.
  void (*prepare)(SampleLord& lord, std::string& tail);
  std::string message;
  // True where the notice to the caller must already be on the screen when the log is opened,
  // false where it must not be.
  bool trapped;  // through the error trap, which tells the caller first
};

// GoogleTest calls this to describe a failing case. The function pointer is left out, as its
// address would tell the reader nothing.
void PrintTo(const FailureCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "message", c.message, "trapped", c.trapped);
}

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, LogsShowsBeepsAndLeavesLordsFilesAlone) {
  std::string tail = DefaultTail();
  // Has to come before the files are read below: a case may delete or rewrite INFO.1 or
  // PLAYER.DAT, and the baseline must be the state the door finds.
  GetParam().prepare(lord, tail);
  std::string message = GetParam().message;
  // The directory is known only once the fixture is set up, later than the table is built, so the
  // placeholder is filled in here. The 6 is the length of "{LORD}", and only its first occurrence
  // is replaced.
  if (size_t at = message.find("{LORD}"); at != std::string::npos) {
    message.replace(at, 6, DosLordDir());
  }
  const std::string players = LordFile("PLAYER.DAT");
  const std::string info = LordFile("INFO.1");
  std::set<std::string> names = LordFiles();

  // True means the run was ended from within; a start-up that succeeds returns and gives false.
  ASSERT_TRUE(RunDoor(tail));

  // Compares the whole file, so a second line would fail too. The stamp is month, day, year and
  // time, and the message follows it with no blank between.
  EXPECT_EQ(LordFile("VORNIK.ERR"), "03-05-2026-09:07:01" + message + "\r\n");
  EXPECT_FALSE(fs::exists(lord.igmDir + "/VORNIK.ERR"));
  // The log is the one new name allowed in LORD's directory; a leftover temporary file or a
  // missing original makes the sets differ.
  names.insert("VORNIK.ERR");
  EXPECT_EQ(LordFiles(), names);
  EXPECT_EQ(LordFile("PLAYER.DAT"), players);
  EXPECT_EQ(LordFile("INFO.1"), info);
  EXPECT_EQ(speaker.tones, (std::vector<std::pair<int, double>>{{3000, 18}}));
  ExpectShownAlone(message);
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));

  // Exactly one opening, which also makes the index 0 below valid.
  ASSERT_EQ(watch.atLog.size(), 1u);
  const std::string notice = "Program ERROR, please notify the SysOp ...";
  bool noticed = false;
  // The notice may stand on any row of the window, so the rows are searched instead of fixing its
  // position.
  for (int row = 1; row < VideoMemory::kRows; ++row) {
    if (RowText(watch.atLog[0], row) == FixedText(notice, 80)) noticed = true;
  }
  // Checked in both directions: an untrapped stop that showed the notice would fail as well.
  EXPECT_EQ(noticed, GetParam().trapped);
}

void Remove(const std::string& path) { fs::remove(path); }

// A drop file that matches the sample's first player, with the other fields at their defaults.
// Cases change a single field of it, so the stop can be put down to that field.
InfoFile DropFileOf(const SampleLord& lord) {
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  return info;
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StartupFailureTest,
    ::testing::Values(
        FailureCase{"NoConfigFile",
                    [](SampleLord& lord, std::string&) { Remove(lord.igmDir + "/VORNIK.DAT"); },
                    "Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating...",
                    false},
        FailureCase{
            "PathWithoutConfigFile",
            [](SampleLord& lord, std::string& tail) { tail = "/CP" + lord.lordDir + " /N1"; },
            "Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating...", false},
        FailureCase{"NoPathSwitch", [](SampleLord&, std::string& tail) { tail = "/N1"; },
                    "Invalid Path Data on CommandLine!!!, Terminating...", false},
        FailureCase{"PathWithoutNodeSwitch",
                    [](SampleLord& lord, std::string& tail) { tail = "/CP" + lord.igmDir; },
                    "Program error #5, Terminating...", true},
        FailureCase{"NoPlayerFile",
                    [](SampleLord& lord, std::string&) { Remove(lord.lordDir + "/PLAYER.DAT"); },
                    "Invalid configuration file!!!, Terminating...", false},
        FailureCase{"ShortConfigFile",
                    [](SampleLord& lord, std::string&) {
                      // The first line is valid and PLAYER.DAT is found, so the directory check
                      // passes. The file then ends after three of the five lines that are read,
                      // and the stop comes from running out of input.
                      WriteTextFile(lord.igmDir + "/VORNIK.DAT",
                                    lord.lordDir + "\r\n" + lord.igmDir + "\r\nLodge\r\n");
                    },
                    "Program error #62, Terminating...", true},
        FailureCase{"NoDropFile",
                    [](SampleLord& lord, std::string&) { Remove(lord.lordDir + "/INFO.1"); },
                    "{LORD}INFO.1 NOT FOUND!!!, Terminating...", false},
        FailureCase{
            "NodeTwelveReadsInfo12",
            [](SampleLord& lord, std::string& tail) { tail = "/CP" + lord.igmDir + " /N12"; },
            "{LORD}INFO.12 NOT FOUND!!!, Terminating...", false},
        FailureCase{"NoNodeFile",
                    [](SampleLord& lord, std::string&) { Remove(lord.lordDir + "/NODE1.DAT"); },
                    "{LORD}NODE1.DAT NOT FOUND!!!, Terminating...", false},
        FailureCase{"ShortDropFile",
                    [](SampleLord& lord, std::string&) {
                      // Ends after four lines, so start-up runs out of input here as well and
                      // stops with the same number as for the short configuration file.
                      WriteTextFile(lord.lordDir + "/INFO.1", "0\r\n3\r\nSYSOP\r\nFAIRY NO\r\n");
                    },
                    "Program error #62, Terminating...", true},
        FailureCase{"OtherName",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // The record is still the first player's, but its name differs from this
                      // one, and start-up takes the mismatch for a damaged player file.
                      info.name = "Bobby";
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Lord PLAYER.DAT Corrupt!!!, Terminating...", false},
        FailureCase{"LeadingBlankInName",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // A blank in front counts as part of the name and is not trimmed away before
                      // the comparison.
                      info.name = " Bob";
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Lord PLAYER.DAT Corrupt!!!, Terminating...", false},
        FailureCase{"RecordBehindTheEnd",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // The drop file counts from zero and the door from one, so index 3 asks for
                      // record 4, which lies behind the last one in the sample.
                      info.recordIndex = 3;
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Program error #5, Terminating...", true},
        FailureCase{"RecordNumberZero",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // -1 + 1 gives record number 0, one below the first valid record, and this
                      // stops with a different number than a record behind the end.
                      info.recordIndex = -1;
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Program error #63, Terminating...", true},
        FailureCase{"RecordIndexTooLarge",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // 32767 is the largest signed 16-bit value, so adding one for the record
                      // number gives 32768, which no longer fits.
                      info.recordIndex = 32767;
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Program error #6, Terminating...", true},
        FailureCase{"TimeLeftTooLarge",
                    [](SampleLord& lord, std::string&) {
                      InfoFile info = DropFileOf(lord);
                      // 40000 is above 32767, the signed 16-bit limit, and stops with the same
                      // number as the record index that is too large.
                      info.timeLeft = 40000;
                      WriteInfoFile(lord.lordDir, 1, info);
                    },
                    "Program error #6, Terminating...", true}),
    ByName());

struct NameCase {
  const char* name;
  std::string doorName;
  std::string doorVersion;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "doorName", c.doorName, "doorVersion", c.doorVersion);
}

class DoorNameTest : public StartupTest, public ::testing::WithParamInterface<NameCase> {};

// The clock must still read 09:07:00 in the log, which shows that the stop came before the
// banner's pause.
TEST_P(DoorNameTest, BlankNameOrVersionStopsBeforeTheBanner) {
  const std::string players = LordFile("PLAYER.DAT");
  const std::string message = "DoorName or version not defined!!!, Terminating...";
  ASSERT_TRUE(RunProgram([this] {
    // The field is padded to its full width, so an empty name and one of three blanks reach the
    // check as the same 30 blanks.
    run().session.doorName = FixedText(GetParam().doorName, 30);
    run().session.doorVersion = FixedText(GetParam().doorVersion, 10);
    run().session.commandTail = DefaultTail();
    DoorStartup();
  }));
  EXPECT_EQ(LordFile("VORNIK.ERR"), "03-05-2026-09:07:00" + message + "\r\n");
  EXPECT_EQ(LordFile("PLAYER.DAT"), players);
  EXPECT_EQ(speaker.tones, (std::vector<std::pair<int, double>>{{3000, 18}}));
  ExpectShownAlone(message);
}

INSTANTIATE_TEST_SUITE_P(Blank, DoorNameTest,
                         ::testing::Values(NameCase{"Name", "", "v1.01"},
                                           NameCase{"Version", "Gorsewald", ""},
                                           NameCase{"Both", "   ", " "}),
                         ByName());

TEST_F(StartupTest, MarkerFilePutsTheLogInTheModulesDirectory) {
  WriteTextFile(lord.igmDir + "/VORNIK1.DAT", "marker");
  // The configuration file stays intact, so the module's directory is already known when the
  // missing drop file stops the run.
  fs::remove(lord.lordDir + "/INFO.1");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(ReadTextFile(lord.igmDir + "/VORNIK.ERR"),
            "03-05-2026-09:07:01" + DosLordDir() + "INFO.1 NOT FOUND!!!, Terminating...\r\n");
  EXPECT_FALSE(fs::exists(lord.lordDir + "/VORNIK.ERR"));
  // The marker counts by being there; its contents must come through unchanged.
  EXPECT_EQ(ReadTextFile(lord.igmDir + "/VORNIK1.DAT"), "marker");
}

TEST_F(StartupTest, MarkerIsNotLookedForBeforeTheConfigurationIsRead) {
  // The module's directory is not known yet: the log goes to the current directory.
  WriteTextFile(lord.igmDir + "/VORNIK1.DAT", "marker");
  fs::remove(lord.igmDir + "/VORNIK.DAT");
  ASSERT_TRUE(RunDoor());
  EXPECT_NE(LordFile("VORNIK.ERR").find("Configfile NOT FOUND"), std::string::npos);
  EXPECT_FALSE(fs::exists(lord.igmDir + "/VORNIK.ERR"));
}

TEST_F(StartupTest, EachFatalExitAddsOneLine) {
  WriteTextFile(lord.lordDir + "/VORNIK.ERR", "earlier\r\n");
  // A second date pins the order of the stamp: 21 June 1996 becomes 06-21-1996, and the banner's
  // pause turns 23:59:00 into 23:59:01.
  clock.Set(1996, 6, 21, 23, 59, 0);
  fs::remove(lord.igmDir + "/VORNIK.DAT");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(LordFile("VORNIK.ERR"),
            "earlier\r\n06-21-1996-23:59:01Configfile NOT FOUND or INVALID CommandLine "
            "Parameter!!!, Terminating...\r\n");
}

TEST_F(StartupTest, UpAndReadyForTheGame) {
  std::vector<std::string> banner;
  ASSERT_FALSE(RunProgram([this] {
    run().session.doorName = FixedText("Gorsewald", 30);
    run().session.doorVersion = FixedText("v1.01", 10);
    // Switches and path are given in lower case to show that case does not matter, and /db is what
    // turns debugMode on below.
    run().session.commandTail = "/cp" + lord.igmDir + " /n1 /db";
    DoorStartup();
  }));
  EXPECT_EQ(run().session.nodeNumber, 1);
  EXPECT_EQ(run().session.debugMode, 1);
  EXPECT_EQ(run().session.lordDir, FixedText(DosLordDir(), 31));
  EXPECT_EQ(run().session.igmDir, FixedText(UpperCase(lord.igmDir) + "\\", 31));
  EXPECT_EQ(run().session.configLoaded, 1);
  EXPECT_EQ(run().session.playerFilePath, FixedText(DosLordDir() + "PLAYER.DAT", 43));
  EXPECT_EQ(run().session.infoPath, FixedText(DosLordDir() + "INFO.1", 43));
  // Record numbers start at one, so the first player is number 1.
  EXPECT_EQ(run().session.playerNumber, 1);
  EXPECT_EQ(run().session.timeLeft, 45);
  EXPECT_EQ(run().session.portInterrupt, 4);
  EXPECT_EQ(run().session.localMode, 1);
  EXPECT_EQ(run().session.ansiMode, 1);
  EXPECT_EQ(run().session.callerName, lord.players[0].callerName);
  EXPECT_EQ(run().session.crlf, "\r\n");
  EXPECT_EQ(run().session.boolText[0], "FALSE");
  EXPECT_EQ(run().session.boolText[1], "TRUE");
  EXPECT_EQ(run().player.playerName, lord.players[0].playerName);
  // A start-up that succeeds ends in the module's directory, whereas the failures above end in
  // LORD's.
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.igmDir));
  EXPECT_EQ(console().state().winTop, 1);
  // The window stops at row 24, which keeps row 25 out of reach when the window is cleared.
  EXPECT_EQ(console().state().winBottom, 24);
  EXPECT_TRUE(speaker.tones.empty());
  // The session is local, so the serial driver must not be called even once.
  EXPECT_EQ(fossil.calls.size(), 0u);
  // The banner stood on the first two rows during its pause and was wiped afterwards.
  ASSERT_FALSE(shots.shots.empty());
  EXPECT_NE(RowText(shots.shots[0], 1), Blank());
  EXPECT_NE(RowText(shots.shots[0], 2), Blank());
  EXPECT_EQ(RowText(shots.shots[0], 3), Blank());
  EXPECT_EQ(Row(1), Blank());
  EXPECT_EQ(Row(2), Blank());
  // Row 25 is still filled after the banner was wiped, because the clearing covered only the
  // window.
  EXPECT_NE(Row(25), Blank());
}

}  // namespace
