// ctest label: quick
// LORD's drop file INFO.<node> and node file NODE<node>.DAT: reading, and the rewrite at exit.
#include "kit/files/drop_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/sysop_notes.h"
#include "platform/platform.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

// Every file operation the door makes, in order.
class RecordingFiles : public FailingFileSystem {
 public:
  // The path and mode are noted before the base class decides the result, so an opening that is
  // made to fail is in the list too.
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override {
    opens.emplace_back(path, mode);
    return FailingFileSystem::Open(path, mode, file);
  }
  // Counts attempts, not successes: a write that the base class refuses still adds one.
  int WriteAt(FileHandle file, int64_t offset, const std::string& bytes) override {
    ++writesAt;
    return FailingFileSystem::WriteAt(file, offset, bytes);
  }
  int Remove(const std::string& path) override {
    removes.push_back(path);
    return FailingFileSystem::Remove(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    renames.emplace_back(from, to);
    return FailingFileSystem::Rename(from, to);
  }
  // The new file's name goes to its own list and not into opens. A test that looks at the last
  // entries of opens therefore sees the files opened by name, without the temporary file between
  // them.
  int CreateLike(const std::string& path, FileHandle like, FileHandle* file) override {
    creates.push_back(path);
    return FailingFileSystem::CreateLike(path, like, file);
  }
  // Despite the method's name the door passes the path of the file just replaced, such as INFO.3
  // with its directory in front, and that is the path kept here.
  int SyncDirectory(const std::string& path) override {
    dirSyncs.push_back(path);
    return FailingFileSystem::SyncDirectory(path);
  }
  std::vector<std::pair<std::string, OpenMode>> opens;
  std::vector<std::string> creates;
  std::vector<std::string> dirSyncs;
  std::vector<std::string> removes;
  std::vector<std::pair<std::string, std::string>> renames;
  int writesAt = 0;
};

// Fixture for calling the drop-file and node-file routines directly, or through a whole visit,
// with every file operation passing through the recorder.
class DropFileTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Done after the base set-up, so the recorder is the file system in place when a test body
    // starts. The platform holds a plain pointer to this member, which lives as long as the
    // fixture.
    platform().files = &recorder;
    // ReadDropFile and ReadNodeFile build their paths from these two session values. Tests that
    // call them without RunDoor have no start-up to fill them in, so they are set by hand; 31 is
    // the fixed width of the directory field.
    run().session.lordDir = FixedText(DosLordDir(), 31);
    run().session.nodeNumber = 1;
  }
  // The directory as the door spells it in paths and messages: upper case, with a closing
  // backslash, so a file name can be appended directly. Tests that touch the disk themselves use
  // lord.lordDir instead.
  std::string DosLordDir() const { return UpperCase(lord.lordDir) + "\\"; }
  std::string Info(int node = 1) const {
    return ReadTextFile(lord.lordDir + "/INFO." + std::to_string(node));
  }
  // Every line gets the line end, the last one included. Passing "\n" gives a file with Linux line
  // ends.
  void WriteInfo(const std::vector<std::string>& lines, const std::string& end = "\r\n",
                 int node = 1) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    WriteTextFile(lord.lordDir + "/INFO." + std::to_string(node), bytes);
  }
  // A complete, valid drop file for the caller Bob, to be altered one line at a time. Line N of
  // the file is element N - 1 here.
  std::vector<std::string> SampleLines() const {
    InfoFile info;
    info.name = "Bob";
    return info.Lines();
  }
  RecordingFiles recorder;
};

// One line of the drop file and the session value it gives.
struct LineCase {
  // Counted from 1, as the drop file's lines are; the test subtracts 1 to index the vector.
  int line;
  std::string text;
  // A getter, not a value, because the session field has its result only after ReadDropFile has
  // run.
  int64_t (*field)();
  int64_t expected;
};

// Lets gtest print a failing case as readable fields. The getter is left out, since a function's
// address would tell nothing.
void PrintTo(const LineCase& c, std::ostream* os) {
  PrintFields(os, "line", c.line, "text", c.text, "expected", c.expected);
}

class DropLineTest : public DropFileTest, public ::testing::WithParamInterface<LineCase> {};

// One line is replaced and the others stay valid, so a wrong value or a logged error can be put
// down to that line.
TEST_P(DropLineTest, SetsItsField) {
  std::vector<std::string> lines = SampleLines();
  lines[static_cast<size_t>(GetParam().line - 1)] = GetParam().text;
  WriteInfo(lines);
  // RunProgram returns true when the code inside ends the door, as a fatal error does. False
  // therefore means that ReadDropFile came back normally, even for texts such as "none" or an
  // empty line.
  ASSERT_FALSE(RunProgram([] { ReadDropFile(); }));
  EXPECT_EQ(GetParam().field(), GetParam().expected)
      << "line " << GetParam().line << " \"" << GetParam().text << '"';
  EXPECT_EQ(ErrorLog(), "");
}

// These getters widen session fields to int64_t, so that one table can hold cases for all of them.
int64_t PlayerNumber() { return run().session.playerNumber; }
int64_t AnsiMode() { return run().session.ansiMode; }
int64_t FairyFlag() { return run().session.fairyFlag; }
int64_t TimeLeft() { return run().session.timeLeft; }
int64_t ComPort() { return run().session.comPort; }
int64_t BaudRate() { return run().session.baudRate; }
int64_t LockedRate() { return run().session.lockedRate; }
int64_t UseFossil() { return run().session.useFossil; }

INSTANTIATE_TEST_SUITE_P(
    Lines, DropLineTest,
    ::testing::Values(
        LineCase{1, "0", PlayerNumber, 1}, LineCase{1, "7", PlayerNumber, 8},
        LineCase{1, "  7 ", PlayerNumber, 8}, LineCase{1, "2.5", PlayerNumber, 3},
        LineCase{1, "3.5", PlayerNumber, 5}, LineCase{1, "none", PlayerNumber, 1},
        LineCase{2, "3", AnsiMode, 1}, LineCase{2, "4", AnsiMode, 1}, LineCase{2, "2", AnsiMode, 0},
        LineCase{2, "1", AnsiMode, 0}, LineCase{2, "0", AnsiMode, 0}, LineCase{2, "", AnsiMode, 0},
        LineCase{2, "2.6", AnsiMode, 1}, LineCase{4, "fairy yes", FairyFlag, 1},
        LineCase{4, "FAIRY YES", FairyFlag, 1}, LineCase{4, "eyes", FairyFlag, 1},
        LineCase{4, "FAIRY NO", FairyFlag, 0}, LineCase{4, "no", FairyFlag, 0},
        LineCase{4, "", FairyFlag, 0}, LineCase{4, "Y E S", FairyFlag, 0},
        LineCase{5, "45", TimeLeft, 45}, LineCase{5, "30.5", TimeLeft, 30},
        LineCase{5, "-1", TimeLeft, -1}, LineCase{9, "0", ComPort, 0},
        LineCase{9, "2 COM2", ComPort, 2}, LineCase{10, "38400", BaudRate, 38400},
        LineCase{10, "115200", BaudRate, 115200}, LineCase{11, "57600", LockedRate, 57600},
        LineCase{12, "fossil", UseFossil, 1}, LineCase{12, "FOSSIL", UseFossil, 1},
        LineCase{12, "use the Fossil driver", UseFossil, 1}, LineCase{12, "NONE", UseFossil, 0},
        LineCase{12, "", UseFossil, 0}, LineCase{12, "FOSS IL", UseFossil, 0}),
    NamedBy([](const LineCase& c) {
      return "Line" + std::to_string(c.line) + "_" + BytesName(c.text);
    }));

// The four names are a short one, one with blanks around it, one of 35 characters that must lose
// its last five, and an empty one that must become 30 blanks.
TEST_F(DropFileTest, NameIsTheSixthLineCutOrPaddedToThirty) {
  for (const std::string& name :
       {std::string("Bob"), std::string("  Bob  "), std::string(35, 'N'), std::string()}) {
    std::vector<std::string> lines = SampleLines();
    lines[5] = name;
    WriteInfo(lines);
    ASSERT_FALSE(RunProgram([] { ReadDropFile(); }));
    // The expected text is made from the name exactly as written to the file, so the blanks in
    // front of Bob have to survive the reading.
    EXPECT_EQ(run().session.dropName, FixedText(name, 30));
  }
  // The path is stored at a fixed width too, padded to 43 characters, so the comparison must pad
  // it as well.
  EXPECT_EQ(run().session.infoPath, FixedText(DosLordDir() + "INFO.1", 43));
}

// The rewrite at exit, for both kinds of line end LORD or a sysop's editor may leave.
class DropRewriteTest : public DropFileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DropRewriteTest, ChangesLinesFourAndFiveAndDropsTheRest) {
  const std::vector<std::string> lines = {
      "0", " 3 ", "SYSOP  ", "fairy yes please", "45", "Bob", "Sysop Name", "0",
      "0", "0",   "0",       "FOSSIL",           "  ", "1",   "fifteenth",  "sixteenth"};
  WriteInfo(lines, GetParam());
  ASSERT_FALSE(RunProgram([] {
    ReadDropFile();
    run().session.timeLeft = 30;
    UpdateDropFile();
  }));
  std::string expected;
  for (size_t i = 0; i < 14; ++i) {
    std::string line = i == 3 ? "FAIRY YES" : i == 4 ? "30" : lines[i];
    expected += line + "\r\n";
  }
  EXPECT_EQ(Info(), expected);
  // The temporary file has been renamed over INFO.1, so nothing may remain under its own name.
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_EQ(ErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(LineEnds, DropRewriteTest, ::testing::Values("\r\n", "\n"), ByValue());

// Once the bridge has handed INFO.<node> back to LORD (the relay's run went back before the
// door ended), the door leaves it as it is.
TEST_F(DropFileTest, NotRewrittenOnceTheBridgeHandedItBack) {
  WriteInfo(SampleLines());
  const std::string before = Info();
  // A pipe stands in for the link to the bridge: ends[0] is the door's reading end, ends[1] the
  // bridge's writing end.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the last writing end closed, the reading end is at end of file, and that is the sign that
  // the drop file has gone back.
  close(ends[1]);
  ASSERT_FALSE(RunProgram([&ends] {
    ReadDropFile();
    run().session.timeLeft = 3;
    // Set between the reading and the rewrite, so start-up still reads the file as usual and just
    // UpdateDropFile meets the closed pipe.
    platform().handBackFd = ends[0];
    UpdateDropFile();
  }));
  close(ends[0]);
  EXPECT_EQ(Info(), before);
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
}

// INFO.<node> written again between start-up and the end: rewritten only while its record
// and name lines are the ones start-up read; one LORD wrote for another caller meanwhile is
// left byte for byte as it is, and standard error is told so (nothing for VORNIK.ERR: no
// end of the run, nothing for the sysop to mend).
struct NewOwnerCase {
  const char* name;
  std::vector<std::pair<int, std::string>> changes;  // line number, new text
  bool rewritten;
  std::string noted;  // after "it is no longer this caller's "
};

void PrintTo(const NewOwnerCase& c, std::ostream* os) { *os << c.name; }

class DropOwnerTest : public DropFileTest, public ::testing::WithParamInterface<NewOwnerCase> {};

// The file is replaced inside the run, after ReadDropFile has remembered the record and name lines
// and before UpdateDropFile compares them with what is on disk.
TEST_P(DropOwnerTest, RewritesOnlyTheCallersOwnDropFile) {
  WriteInfo(SampleLines());
  std::vector<std::string> now = SampleLines();
  for (const auto& [line, text] : GetParam().changes) now[static_cast<size_t>(line - 1)] = text;
  ASSERT_FALSE(RunProgram([&] {
    ReadDropFile();
    WriteInfo(now);
    run().session.timeLeft = 30;
    UpdateDropFile();
  }));
  std::string written;
  // Rebuilds the bytes that WriteInfo left with its default line end, for the comparison of the
  // whole file below.
  for (const std::string& line : now) written += line + "\r\n";
  if (GetParam().rewritten) {
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").at(4), "30");
    EXPECT_EQ(EndNotes(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(Info(), written);
    ASSERT_EQ(EndNotes().size(), 1u);
    EXPECT_EQ(EndNotes()[0], DosLordDir() +
                                 "INFO.1 was left as it was: it is no longer this "
                                 "caller's " +
                                 GetParam().noted);
  }
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_EQ(ErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Owners, DropOwnerTest,
    ::testing::Values(
        NewOwnerCase{"AnotherCaller",
                     {{1, "4"}, {5, "60"}, {6, "Alice"}},
                     false,
                     "(its line 1 is \"4\", start-up read \"0\")"},
        NewOwnerCase{
            "AnotherRecordOnly", {{1, "4"}}, false, "(its line 1 is \"4\", start-up read \"0\")"},
        NewOwnerCase{"AnotherNameOnly",
                     {{6, "Alice"}},
                     false,
                     "(its line 6 is \"Alice\", start-up read \"Bob\")"},
        NewOwnerCase{"TheNameInAnotherCase",
                     {{6, "BOB"}},
                     false,
                     "(its line 6 is \"BOB\", start-up read \"Bob\")"},
        NewOwnerCase{"ANameWithAControlCode",
                     {{6, "Bob\x1b]0;x\x07"}},
                     false,
                     "(its line 6 is \"Bob?]0;x?\", start-up read \"Bob\")"},
        // The same caller's file with another time left (LORD's own, or the sysop's) is still
        // the caller's: this visit's time left goes in.
        NewOwnerCase{"TheSameCallersOtherLines", {{5, "99"}, {7, "Other"}}, true, ""}),
    ByName());

// The line is not copied back but made anew from the flag: "eyes" contains YES and returns as
// FAIRY YES, while "no" and an empty line both return as FAIRY NO.
TEST_F(DropFileTest, FairyLineIsWrittenBackAsOneOfTwoTexts) {
  for (const auto& [line, written] : std::vector<std::pair<std::string, std::string>>{
           {"FAIRY NO", "FAIRY NO"}, {"no", "FAIRY NO"}, {"", "FAIRY NO"}, {"eyes", "FAIRY YES"}}) {
    std::vector<std::string> lines = SampleLines();
    lines[3] = line;
    WriteInfo(lines);
    ASSERT_FALSE(RunProgram([] {
      ReadDropFile();
      UpdateDropFile();
    }));
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").at(3), written) << '"' << line << '"';
  }
}

TEST_F(DropFileTest, NodeThreeWritesThroughItsOwnTemporaryFileRenamedOverTheOld) {
  WriteInfo(SampleLines(), "\r\n", 3);
  WriteNodeFile(lord.lordDir, 3, 7);
  // Node 1's file is kept for comparison, because a visit on node 3 must not touch it.
  const std::string infoOne = Info(1);
  // Drops whatever was opened so far, so that index 0 below is the first file this visit opens.
  recorder.opens.clear();
  Keys("qY");
  ASSERT_TRUE(RunDoor("/CP" + lord.igmDir + " /N3"));
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(run().session.portInterrupt, 7);
  const std::string dos = DosLordDir();
  // Guards the fixed indexes below: three openings at the start and two counted back from the end
  // must all exist.
  ASSERT_GE(recorder.opens.size(), 6u);
  EXPECT_EQ(recorder.opens[0].first, UpperCase(lord.igmDir) + "\\VORNIK.DAT");
  EXPECT_EQ(recorder.opens[1].first, dos + "INFO.3");
  EXPECT_EQ(recorder.opens[2].first, dos + "NODE3.DAT");
  // Last come the player's save, then INFO.3 read into a temporary file made anew.
  const size_t n = recorder.opens.size();
  EXPECT_EQ(recorder.opens[n - 2].first, dos + "PLAYER.DAT");
  EXPECT_EQ(recorder.opens[n - 1].first, dos + "INFO.3");
  EXPECT_EQ(recorder.creates, std::vector<std::string>{dos + "INFO$$$$.3"});
  // INFO.3 is replaced in one step and never goes missing, and the directory keeps that.
  EXPECT_TRUE(recorder.removes.empty());
  ASSERT_EQ(recorder.renames.size(), 1u);
  EXPECT_EQ(recorder.renames[0], std::pair(dos + "INFO$$$$.3", dos + "INFO.3"));
  // One sync, asked for with the path of the file that was renamed into place.
  EXPECT_EQ(recorder.dirSyncs, std::vector<std::string>{dos + "INFO.3"});
  // The visit changed neither the minutes nor the fairy flag, so the rewritten file has the same
  // lines as before.
  EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.3"), SampleLines());
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.3"));
  EXPECT_EQ(Info(1), infoOne);
}

// The save of the player comes before the drop file's rewrite, so a drop file that cannot be
// rewritten costs the caller nothing.
TEST_F(DropFileTest, DropFileShortAtExitIsLeftAloneWithNoTemporaryFileButThePlayerIsSaved) {
  const std::string shortInfo = "0\r\n3\r\nSYSOP\r\nFAIRY NO\r\n45\r\nBob\r\n";
  // Check's callback runs during the visit, when start-up has already read the complete file. The
  // short one is thus met first by the rewrite at exit.
  Check([&] {
    WriteTextFile(lord.lordDir + "/INFO.1", shortInfo);
    run().player.gold = 4242;
  });
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_EQ(recorder.writesAt, 1);  // the FatalExit behind it saves nothing again
  EXPECT_EQ(Info(), shortInfo);
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_TRUE(recorder.renames.empty());
  EXPECT_NE(ErrorLog().find("Program error #62, Terminating...\r\n"), std::string::npos);
  // Even this fatal end must leave the process in LORD's directory.
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.lordDir));
}

// A full disk at the end: the record went in, INFO.<node>'s rewrite did not. The log has the
// code as ever; standard error says what was saved and what was not.
TEST_F(DropFileTest, AFullDiskAtTheRewriteTellsThatThePlayerWasSaved) {
  const std::string info = Info();
  Check([&] { run().player.gold = 4242; });
  // Hits the write to the temporary file and nothing else: the player's record goes out through
  // WriteAt to another file, so it is saved before the failure.
  recorder.Fail(FailingFileSystem::Op::kWrite, "INFO$$$$", dos_error::kDiskFull);
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, 4242);
  // Code 61 is not one the error trap waits out, so the first refusal ends the run.
  EXPECT_NE(ErrorLog().find("Program error #61, Terminating...\r\n"), std::string::npos);
  EXPECT_EQ(Info(), info);
  // Exactly one note is expected. It gives the player file by its Linux path and the drop file by
  // the door's own spelling, as the two halves of the expected text show.
  EXPECT_EQ(EndNotes(), std::vector<std::string>{"the player was saved in " + lord.lordDir +
                                                 "/PLAYER.DAT; " + DosLordDir() +
                                                 "INFO.1 was not rewritten (its time left and "
                                                 "fairy line are as LORD wrote them)"});
}

// Removed in the middle of the visit, the file was there for start-up and is missing for the
// rewrite. The end has its own message in place of an error number, and the player is already
// saved by then.
TEST_F(DropFileTest, DropFileGoneAtExitStopsWithItsMessage) {
  Check([&] {
    fs::remove(lord.lordDir + "/INFO.1");
    run().player.gold = 4242;
  });
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, 4242);
  EXPECT_NE(ErrorLog().find(DosLordDir() + "INFO.1 NOT FOUND!!!, Terminating...\r\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
}

// What is planted at the temporary file's name before the rewrite.
struct PlantCase {
  const char* name;
  // Receives the temporary file's path and the path of a file that must come through unchanged. A
  // plain function pointer will do, since the lambdas below capture nothing.
  void (*plant)(const std::string& temp, const std::string& target);
};

void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class DropTempPlantTest : public DropFileTest, public ::testing::WithParamInterface<PlantCase> {};

// Each plant must give way to a newly made temporary file: the rewrite succeeds, and the file
// behind the link keeps both its content and its mode.
TEST_P(DropTempPlantTest, NeitherFollowedNorReused) {
  WriteInfo(SampleLines());
  const std::string target = root + "/sysop-file";
  WriteTextFile(target, "the sysop's own\r\n");
  // The mode is set explicitly so that a change of permissions made through a link would show,
  // even if the bytes stayed the same.
  fs::permissions(target, fs::perms(0640));
  const std::string temp = lord.lordDir + "/INFO$$$$.1";
  GetParam().plant(temp, target);
  ASSERT_FALSE(RunProgram([] {
    ReadDropFile();
    run().session.timeLeft = 30;
    UpdateDropFile();
  }));
  EXPECT_EQ(ReadTextFile(target), "the sysop's own\r\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
  // Renaming a planted link over INFO.1 would have turned the drop file itself into a link.
  EXPECT_FALSE(fs::is_symlink(lord.lordDir + "/INFO.1"));
  EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").at(4), "30");
  // symlink_status looks at the name itself. A plain exists would follow a dangling link and
  // report that nothing is there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  EXPECT_EQ(ErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Plants, DropTempPlantTest,
    ::testing::Values(PlantCase{"SymbolicLink",
                                [](const std::string& temp, const std::string& target) {
                                  fs::create_symlink(target, temp);
                                }},
                      PlantCase{"DanglingLink",
                                [](const std::string& temp, const std::string& target) {
                                  // The link's target does not exist, so an ordinary creating open
                                  // would follow the link and make a file there.
                                  fs::create_symlink(target + ".new", temp);
                                }},
                      PlantCase{"HardLink",
                                [](const std::string& temp, const std::string& target) {
                                  // A hard link is no link to lstat but a second name for the same
                                  // file, so a check for symbolic links would not notice it;
                                  // writing into it would alter the target.
                                  fs::create_hard_link(target, temp);
                                }},
                      PlantCase{"LeftOver",
                                [](const std::string& temp, const std::string&) {
                                  // An ordinary file such as an interrupted rewrite leaves behind;
                                  // it must neither stop the next rewrite nor end up in its
                                  // result.
                                  WriteTextFile(temp, "half a drop file\r\n");
                                }}),
    ByName());

// Mode 0444 shows that the old file is replaced and not written in place, and that its replacement
// takes over even a read-only mode.
TEST_F(DropFileTest, RewriteKeepsThePermissionsOfTheDropFile) {
  for (fs::perms mode : {fs::perms(0444), fs::perms(0600), fs::perms(0664)}) {
    WriteInfo(SampleLines());
    fs::permissions(lord.lordDir + "/INFO.1", mode);
    ASSERT_FALSE(RunProgram([] {
      ReadDropFile();
      UpdateDropFile();
    }));
    EXPECT_EQ(fs::status(lord.lordDir + "/INFO.1").permissions(), mode);
    // Makes the file writable again, as the next pass overwrites it through WriteInfo and 0444
    // would refuse that to an ordinary user.
    fs::permissions(lord.lordDir + "/INFO.1", fs::perms(0644));
  }
}

TEST_F(DropFileTest, LogThatIsASymbolicLinkIsNotFollowed) {
  const std::string target = root + "/sysop-file";
  WriteTextFile(target, "keep\n");
  fs::create_symlink(target, lord.lordDir + "/VORNIK.ERR");
  // Without a drop file start-up stops with a fatal message, which gives the door something to log
  // through the planted link.
  fs::remove(lord.lordDir + "/INFO.1");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(ReadTextFile(target), "keep\n");
}

// A line longer than any LORD writes: the drop file is damaged, at the start and at exit.
TEST_F(DropFileTest, OverlongLineAtStartIsACorruptDropFile) {
  std::vector<std::string> lines = SampleLines();
  lines[6] = std::string(8 << 20, 'L');
  WriteInfo(lines);
  const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  ASSERT_TRUE(RunDoor());
  EXPECT_NE(ErrorLog().find(DosLordDir() + "INFO.1 Corrupt!!!, Terminating...\r\n"),
            std::string::npos)
      << ErrorLog();
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
}

TEST_F(DropFileTest, OverlongLineAtExitLeavesTheDropFileAsItWas) {
  std::vector<std::string> lines = SampleLines();
  lines[12] = std::string(300, 'L');
  Check([&] {
    WriteInfo(lines);
    run().player.gold = 4242;
  });
  Keys("qY");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(SavedPlayer().gold, 4242);
  // All lines are compared, the long one too: nothing was cut, and the time left was not put in.
  EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1"), lines);
  EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  EXPECT_NE(ErrorLog().find("INFO.1 Corrupt!!!, Terminating...\r\n"), std::string::npos);
}

struct NodeCase {
  const char* name;
  // The whole content of the node file, line ends included, since some cases turn on how a line
  // ends or on a missing final line end.
  std::string bytes;
  int16_t portInterrupt;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  PrintFields(os, "name", c.name, "bytes", c.bytes, "portInterrupt", c.portInterrupt);
}

class NodeFileTest : public DropFileTest, public ::testing::WithParamInterface<NodeCase> {};

// ReadNodeFile is called alone; the node number that the fixture put into the session selects
// NODE1.DAT.
TEST_P(NodeFileTest, TakesTheLastPortLinesLastCharacter) {
  WriteTextFile(lord.lordDir + "/NODE1.DAT", GetParam().bytes);
  ASSERT_FALSE(RunProgram([] { ReadNodeFile(); }));
  EXPECT_EQ(run().session.portInterrupt, GetParam().portInterrupt);
  EXPECT_EQ(ErrorLog(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, NodeFileTest,
    ::testing::Values(NodeCase{"OnePort", "NODE 1\r\nPORT 2\r\nLOCKED 0\r\n", 2},
                      NodeCase{"LastOneWins", "PORT 2\r\nX\r\nPORTIRQ 5\r\n", 5},
                      NodeCase{"LowerCaseIgnored", "port 7\r\n", 0},
                      NodeCase{"LowerCaseAfterIgnored", "PORT 2\r\nport 7\r\n", 2},
                      NodeCase{"EndsInALetter", "PORT 2\r\nPORTA\r\n", 0},
                      NodeCase{"PortAlone", "PORT\r\n", 0},
                      NodeCase{"LeadingBlankIgnored", " PORT 3\r\n", 0},
                      NodeCase{"TrailingBlankIsNoDigit", "PORT 3 \r\n", 0},
                      NodeCase{"NoPortLine", "NODE 1\r\nLOCKED 0\r\n", 0}, NodeCase{"Empty", "", 0},
                      NodeCase{"ShortLines", "P\r\n\r\nPO\r\n", 0},
                      NodeCase{"NoFinalLineEnd", "PORT 9", 9},
                      NodeCase{"LinuxLineEnds", "PORT 1\nPORT 6\n", 6}),
    ByName());

}  // namespace
