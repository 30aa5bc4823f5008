// ctest label: processes
// gorswald --check, the real program, on sample set-ups with one thing wrong each.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "kit/state/door_session.h"
#include "lordsim/sample_lord.h"
#include "platform/file_access.h"
#include "tests/support/param_names.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file and directory under root with its size, time and bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Maps each path under root to one string of its state, so two snapshots compare with a single
  // ==. The root directory itself has no entry.
  std::map<std::string, std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // lstat describes a symbolic link itself and does not follow it.
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    // Mode and modification time, down to the nanosecond, are in the string so that a file
    // rewritten with the same bytes still counts as changed. A directory's time changes when a
    // name is added or removed in it, which gives away even a file that was made and deleted
    // again.
    std::string state = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (entry.is_regular_file()) state += " " + ReadFileBytes(entry.path());
    seen[entry.path()] = state;
  }
  return seen;
}

// A directory of exactly `length` characters under root, made.
std::string DirOfLength(const std::string& root, const std::string& name, size_t length) {
  std::string dir = root + "/" + name;
  // The root and name together must not be longer than `length`, since the subtraction is unsigned
  // and would wrap. With a root of 15 characters and the name LORDLORD the path has 15 + 1 + 8 =
  // 24, and 16 X's bring it to 40.
  dir += std::string(length - dir.size(), 'X');
  fs::create_directories(dir);
  return dir;
}

// One sample set-up in a directory of its own. The order of the members matters: lord is built
// inside temp, and moduleDir is copied from lord. On destruction temp goes last, after what refers
// to its path.
struct CheckSetup {
  TempDir temp;
  SampleLord lord;
  // Kept apart from lord.igmDir so that a case can point /CP at another directory.
  std::string moduleDir;  // what /CP names
  RunOptions run;
  CheckSetup() : lord(MakeSampleLord(temp.path())), moduleDir(lord.igmDir) {
    run.workDir = lord.lordDir;  // LORD starts doors in its own directory
  }
};

struct CheckCase {
  std::string name;
  // Puts the one fault into the set-up; it may also change moduleDir or the user the program runs
  // as.
  std::function<void(CheckSetup&)> spoil;
  // The exit status of the check: 0 when the module can start, 1 when something stands in the way.
  int status;
  // A line of the report, built from the set-up once it is spoilt.
  std::function<std::string(const CheckSetup&)> line;
  // Comes last with a default, so that the cases about other things can leave it out.
  std::string nodeSwitch = "/N1";
};

// The name alone: the std::function members have no readable form to print.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class StartupCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(StartupCheckTest, SaysWhatIsWrongAndChangesNothing) {
  CheckSetup setup;
  GetParam().spoil(setup);
  // Taken after the fault is put in, so a difference at the end can come from the check alone.
  const auto before = Snapshot(setup.temp.path());
  ProgramRun run = RunProgram(
      {GORSWALD_BINARY, "--check", "/CP" + setup.moduleDir, GetParam().nodeSwitch}, setup.run);
  EXPECT_EQ(run.status, GetParam().status) << run.output;
  const std::string line = GetParam().line(setup);
  // The newline put before both texts ties the match to the start of a line, and lets the first
  // line of the output match as well. The end is left open: a wanted text may be the first part of
  // a line, unless it brings its own newline, as NoNodeSwitch does.
  EXPECT_NE(("\n" + run.output).find("\n" + line), std::string::npos)
      << "wanted: " << line << "\ngot:\n"
      << run.output;
  EXPECT_EQ(Snapshot(setup.temp.path()), before) << "the check changed a file";
  // No log may appear either in LORD's directory, where the program was started, or in the
  // directory that /CP names.
  EXPECT_FALSE(PathExists(setup.lord.lordDir + "/VORNIK.ERR"));
  EXPECT_FALSE(PathExists(setup.moduleDir + "/VORNIK.ERR"));
}

// PLAYER.DAT that the user running the check may not read: as root, run the check as
// nobody, since root reads any file.
void LockPlayerFile(CheckSetup& setup) {
  const std::string path = setup.lord.lordDir + "/PLAYER.DAT";
  // An ordinary user is refused by mode 0 even on a file of his own, so the check can run as the
  // same user.
  if (geteuid() != 0) {
    chmod(path.c_str(), 0);
    return;
  }
  const passwd* nobody = getpwnam("nobody");
  // A failed ASSERT leaves this function and not the test that called it; the case is still marked
  // as failed.
  ASSERT_NE(nobody, nullptr);
  // The other user has to get through the directory above. Otherwise the refusal would come there
  // and not at PLAYER.DAT.
  chmod(setup.temp.path().c_str(), 0755);
  // Root stays the owner and has the read permission; nobody falls under the bits for others,
  // which are 0.
  chmod(path.c_str(), 0600);
  setup.run.uid = static_cast<int>(nobody->pw_uid);
  setup.run.gid = static_cast<int>(nobody->pw_gid);
}

// Mirrors the two branches of LockPlayerFile. In both the owner is the user who runs the test. As
// root the line ends with user nobody and mode 0600; otherwise reader and owner are the same user
// and the mode is 0000.
std::string LockedPlayerLine(const CheckSetup& setup) {
  const bool root = geteuid() == 0;
  return "PLAYER.DAT: " + setup.lord.lordDir + "/PLAYER.DAT: Permission denied for user " +
         (root ? std::string("nobody") : UserName()) + " (owner " + UserName() + ", mode " +
         (root ? "0600" : "0000") + ")";
}

INSTANTIATE_TEST_SUITE_P(
    SetUps, StartupCheckTest,
    ::testing::Values(
        CheckCase{"GoodSetUp", [](CheckSetup&) {}, 0,
                  [](const CheckSetup& s) {
                    // The report counts records from 1, while INFO.1 counts them from 0, so the
                    // first player is record 1 here.
                    return "Player record: OK, record 1 is " +
                           TrimRight(s.lord.players[0].playerName) + ", as INFO.1 says";
                  }},
        CheckCase{"GoodSetUpEndsAllIsWell", [](CheckSetup&) {}, 0,
                  [](const CheckSetup&) {
                    return std::string("All is well: the module can start on node 1.");
                  }},
        CheckCase{"FortyCharacterModuleDirectory",
                  [](CheckSetup& s) {
                    s.moduleDir = DirOfLength(s.temp.path(), "GORSEWALD", 40);
                    WriteConfig(s.moduleDir, s.lord.lordDir, s.moduleDir);
                  },
                  1,
                  [](const CheckSetup& s) {
                    // 40 characters and the backslash make 41, of which the field keeps 31: the
                    // last ten, backslash included, are lost. The name is put in capitals, as the
                    // module reads it.
                    const std::string field = UpperCase(s.moduleDir + "\\").substr(0, 31);
                    return "Module's directory (VORNIK.DAT line 2): \"" + s.moduleDir +
                           "\" is 40 characters; the module keeps 31 with the final "
                           "backslash and reads \"" +
                           field + "\", so VORNIK.ERR's marker VORNIK1.DAT is never found there";
                  }},
        CheckCase{"FortyCharacterLordDirectory",
                  [](CheckSetup& s) {
                    std::string lordDir = DirOfLength(s.temp.path(), "LORDLORD", 40);
                    // Without further options this copies the files directly in the directory and
                    // no subdirectories. With PLAYER.DAT, INFO.1 and NODE1.DAT in place, the
                    // length is the fault that is left.
                    fs::copy(s.lord.lordDir, lordDir);
                    WriteConfig(s.lord.igmDir, lordDir, s.lord.igmDir);
                  },
                  1,
                  [](const CheckSetup& s) {
                    // Stops before the X's, whose number depends on how long the temporary path
                    // is. The test compares the beginning of the line, so that is enough.
                    return std::string("LORD's directory (VORNIK.DAT line 1): \"") + s.temp.path() +
                           "/LORDLORD";
                  }},
        CheckCase{"UnreadablePlayerFile", LockPlayerFile, 1, LockedPlayerLine},
        CheckCase{"MissingDropFile", [](CheckSetup& s) { fs::remove(s.lord.lordDir + "/INFO.1"); },
                  1,
                  [](const CheckSetup& s) {
                    return "INFO.1: " + s.lord.lordDir +
                           "/INFO.1: No such file or directory. Fix: LORD writes INFO.1 for the "
                           "caller on node 1 before it starts the module: check /N and line 1 of "
                           "VORNIK.DAT";
                  }},
        CheckCase{"NumberTooLargeInTheDropFile",
                  [](CheckSetup& s) {
                    InfoFile info;
                    info.name = TrimRight(s.lord.players[0].playerName);
                    // The count of minutes is a 16-bit number, whose largest value is 32767.
                    info.timeLeft = 99999;
                    WriteInfoFile(s.lord.lordDir, 1, info);
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "INFO.1: " + s.lord.lordDir +
                           "/INFO.1: a number on line 1, 5, 9, 10 or 11 does not fit its field. "
                           "Fix: let LORD write it again";
                  }},
        CheckCase{"PortThatIsNoSerialPort",
                  [](CheckSetup& s) {
                    InfoFile info;
                    info.name = TrimRight(s.lord.players[0].playerName);
                    // With a driver other than FOSSIL the port has to be 1 to 4, so 7 is refused.
                    info.comPort = 7;
                    info.driver = "DIRECT";
                    WriteInfoFile(s.lord.lordDir, 1, info);
                  },
                  1,
                  [](const CheckSetup&) {
                    return std::string(
                        "Caller's line: port 7 is no serial port. Fix: LORD's line 9 of INFO.1 "
                        "gives 1 to 4, or FOSSIL on line 12");
                  }},
        CheckCase{"MissingPlayerFile",
                  [](CheckSetup& s) { fs::remove(s.lord.lordDir + "/PLAYER.DAT"); }, 1,
                  [](const CheckSetup& s) {
                    return "PLAYER.DAT: " + s.lord.lordDir +
                           "/PLAYER.DAT: No such file or directory. Fix: line 1 of VORNIK.DAT "
                           "must name LORD's directory, which holds PLAYER.DAT";
                  }},
        CheckCase{"MissingLordDirectory",
                  [](CheckSetup& s) {
                    // Written in small letters, but expected as NOLORD: the report shows the
                    // missing part in the capitals the module reads, and the part of the path that
                    // exists in its true spelling.
                    WriteConfig(s.lord.igmDir, s.temp.path() + "/nolord", s.lord.igmDir);
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "LORD's directory (VORNIK.DAT line 1): " + s.temp.path() +
                           "/NOLORD: No such file or directory. Fix: put LORD's directory, where "
                           "PLAYER.DAT and INFO.<node> are, on line 1";
                  }},
        CheckCase{"MissingModuleDirectoryOnItsLine",
                  [](CheckSetup& s) {
                    WriteConfig(s.lord.igmDir, s.lord.lordDir, s.temp.path() + "/noigm");
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "Module's directory (VORNIK.DAT line 2): " + s.temp.path() +
                           "/NOIGM: No such file or directory. Fix: put the module's directory "
                           "on line 2";
                  }},
        CheckCase{"LongNamesAreCut",
                  [](CheckSetup& s) {
                    // The board's name is 31 characters, one more than its field. The file is
                    // written line by line here to choose all five lines.
                    WriteTextFile(s.lord.igmDir + "/VORNIK.DAT",
                                  s.lord.lordDir + "\r\n" + s.lord.igmDir + "\r\n" +
                                      std::string(31, 'B') + "\r\nSam\r\nSysop\r\n");
                  },
                  0,
                  [](const CheckSetup&) {
                    // A name that is cut is reported but stops nothing, so the status stays 0.
                    return "Board and sysop names (VORNIK.DAT lines 3-5): OK, \"" +
                           std::string(30, 'B') +
                           "\", \"Sam\" \"Sysop\" (cut at 30, 15 and 15 characters)";
                  }},
        CheckCase{"PlayerNumberPastTheEnd",
                  [](CheckSetup& s) {
                    InfoFile info;
                    // Index 3, counted from 0, is the fourth record. The file holds three, with
                    // indexes 0 to 2, so this is the first number past its end.
                    info.recordIndex = 3;
                    info.name = "Nobody";
                    WriteInfoFile(s.lord.lordDir, 1, info);
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "Player record: record 4 is past the end: " + s.lord.lordDir +
                           "/PLAYER.DAT holds 3 records (line 1 of INFO.1 says 3, counted "
                           "from 0)";
                  }},
        CheckCase{"OtherNameInTheDropFile",
                  [](CheckSetup& s) {
                    InfoFile info;
                    // The record number still leads to a real player, but the name beside it is
                    // not his: a mismatch that the number alone would not show.
                    info.name = "Somebody Else";
                    WriteInfoFile(s.lord.lordDir, 1, info);
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "Player record: record 1 is \"" +
                           TrimRight(s.lord.players[0].playerName) +
                           "\", but INFO.1 names \"Somebody Else\"";
                  }},
        CheckCase{"MissingNodeFile",
                  [](CheckSetup& s) { fs::remove(s.lord.lordDir + "/NODE1.DAT"); }, 1,
                  [](const CheckSetup& s) {
                    return "NODE1.DAT: " + s.lord.lordDir + "/NODE1.DAT: No such file or directory";
                  }},
        CheckCase{"MissingConfigFile",
                  [](CheckSetup& s) { fs::remove(s.lord.igmDir + "/VORNIK.DAT"); }, 1,
                  [](const CheckSetup& s) {
                    return "VORNIK.DAT: " + s.lord.igmDir +
                           "/VORNIK.DAT: No such file or directory";
                  }},
        CheckCase{"ShortConfigFile",
                  [](CheckSetup& s) {
                    // The one line that is there is a good one, so the complaint is about the
                    // count of lines and not about LORD's directory.
                    WriteTextFile(s.lord.igmDir + "/VORNIK.DAT", s.lord.lordDir + "\r\n");
                  },
                  1,
                  [](const CheckSetup& s) {
                    return "VORNIK.DAT: " + s.lord.igmDir + "/VORNIK.DAT has fewer than five lines";
                  }},
        CheckCase{"ShortDropFile",
                  [](CheckSetup& s) { WriteTextFile(s.lord.lordDir + "/INFO.1", "0\r\n3\r\n"); }, 1,
                  [](const CheckSetup& s) {
                    return "INFO.1: " + s.lord.lordDir + "/INFO.1 has fewer than 14 lines";
                  }},
        CheckCase{"ThreeDigitNode", [](CheckSetup&) {}, 1,
                  [](const CheckSetup&) {
                    // Of "100" the first two digits are taken, which gives node 10. The check
                    // stops at this, as the module would otherwise start for another node than the
                    // one asked for.
                    return std::string(
                        "Command line: the module reads two digits of the node: this is node 10");
                  },
                  "/N100"},
        CheckCase{
            "NoNodeNumber", [](CheckSetup&) {}, 1,
            [](const CheckSetup&) { return std::string("Command line: no node number after /N"); },
            "/N"},
        CheckCase{"NoNodeSwitch", [](CheckSetup&) {}, 1,
                  [](const CheckSetup&) {
                    // The final newline makes the match reach to the end of the line. /X1 takes
                    // the place of /N1 here, so the command line has no node switch.
                    return std::string(
                        "Command line: no blank and /N<node> behind the directory after /CP. "
                        "Fix: give the module's directory and the node as LORD's line does: "
                        "/CPC:\\BBS\\GORSWALD /N1\n");
                  },
                  "/X1"}),
    ByName());

// A start-up that fails says more on standard error, when that is not the caller's line:
// where the file was looked for and where the log went, or why it could not be written.
TEST(StartupNotesTest, MissingConfigSaysWhereItLookedAndWhereTheLogWent) {
  TempDir work;
  RunOptions options;
  options.workDir = work.path();
  // Keeps standard error in run.errors, apart from the ordinary output, so the notes can be looked
  // at alone.
  options.splitErrors = true;
  ProgramRun run = RunProgram({GORSWALD_BINARY, "/CP" + work.path() + "/NONE", "/N1"}, options);
  // The door itself ends with 0 even when start-up fails; it is --check that tells success from
  // failure by its status.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.errors.find("gorswald: VORNIK.DAT, named by /CP, was looked for at " + work.path() +
                            "/NONE: No such file or directory\n"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("gorswald: logged in " + work.path() + "/VORNIK.ERR\n"),
            std::string::npos)
      << run.errors;
  // No configuration was read, so the program is still in the directory it was started in, and the
  // log is found there.
  EXPECT_NE(ReadFileBytes(work.path() + "/VORNIK.ERR").find("Configfile NOT FOUND"),
            std::string::npos);
  // The last line says how the visit ended, for whoever started the door (gorsbridge).
  EXPECT_TRUE(
      run.errors.ends_with("gorswald: node 1 ended: Configfile NOT FOUND or INVALID "
                           "CommandLine Parameter!!!, Terminating...\n"))
      << run.errors;
}

TEST(StartupNotesTest, ALordDirectoryCutShortIsToldWithItsLine) {
  CheckSetup setup;
  const std::string lordDir = DirOfLength(setup.temp.path(), "LORDLORD", 40);
  fs::copy(setup.lord.lordDir, lordDir);
  WriteConfig(setup.lord.igmDir, lordDir, setup.lord.igmDir);
  setup.run.splitErrors = true;
  // Without --check this is a real start, which must give the same reading of the directory on
  // standard error.
  ProgramRun run = RunProgram({GORSWALD_BINARY, "/CP" + setup.lord.igmDir, "/N1"}, setup.run);
  EXPECT_NE(run.errors.find("gorswald: LORD's directory from line 1 of VORNIK.DAT reads \"" +
                            UpperCase(lordDir).substr(0, 31) +
                            "\" (cut at 31 characters: keep it shorter, through a short link)\n"),
            std::string::npos)
      << run.errors;
}

TEST(StartupNotesTest, AnUnwritableLogIsNamedWithTheMessageItShouldHaveHeld) {
  TempDir work;
  RunOptions options;
  options.workDir = work.path() + "/ro";
  options.splitErrors = true;
  fs::create_directories(options.workDir);
  // The directory above must let another user through, or the refusal would not be about the one
  // that is closed to new files.
  chmod(work.path().c_str(), 0755);
  // 0555 lets everyone read and enter the directory but gives nobody the right to create a file in
  // it.
  chmod(options.workDir.c_str(), 0555);
  std::string user = UserName();
  // Root is not held back by permission bits, so the program is run as nobody, and the message is
  // expected to name that user.
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    options.uid = static_cast<int>(nobody->pw_uid);
    options.gid = static_cast<int>(nobody->pw_gid);
    user = "nobody";
  }
  ProgramRun run = RunProgram({GORSWALD_BINARY, "/CP" + work.path() + "/NONE", "/N1"}, options);
  // The mode goes back before the expectations are checked, so what follows, the clean-up
  // included, meets an ordinary directory.
  chmod(options.workDir.c_str(), 0755);
  EXPECT_EQ(run.status, 0);
  // The message that belonged in the log must reach standard error, since the log could not take
  // it.
  EXPECT_NE(run.errors.find("gorswald: Configfile NOT FOUND or INVALID CommandLine "
                            "Parameter!!!, Terminating...\n"),
            std::string::npos)
      << run.errors;
  // The refusal is explained at the directory, because the file does not exist yet and it is the
  // creating that is denied.
  EXPECT_NE(run.errors.find("gorswald: VORNIK.ERR could not be written at " + options.workDir +
                            "/VORNIK.ERR (" + options.workDir +
                            ": Permission denied to create files for user " + user),
            std::string::npos)
      << run.errors;
  EXPECT_FALSE(PathExists(options.workDir + "/VORNIK.ERR"));
}

// After start-up the notes are over, but a fatal end is still told: a caller gone at the
// menu, and a VORNIK.ERR that could not take the line, with the line it should have held.
TEST(StartupNotesTest, AFatalEndAfterStartUpIsToldWithTheLineTheLogDidNotTake) {
  TempDir dir;
  SampleLord lord = MakeSampleLord(dir.path());
  InfoFile info;
  info.name = "Bob";
  // A port number makes this a remote caller, whose line here is the program's standard input.
  info.comPort = 1;
  WriteInfoFile(lord.lordDir, 1, info);
  // After start-up the module's directory is the current one, where the log goes.
  fs::create_directories(lord.igmDir + "/VORNIK.ERR");
  RunOptions options;
  options.workDir = lord.lordDir;
  options.splitErrors = true;
  options.input = "\x1b[1;1R";  // the ANSI question answered; then the line goes down
  // The input ends after the six bytes of the cursor report, and the program takes that end as a
  // lost carrier.
  ProgramRun run = RunProgram({GORSWALD_BINARY, "/CP" + lord.igmDir, "/N1"}, options);
  EXPECT_EQ(run.status, 0);
  // A directory already has the log's name, so opening it for writing fails whatever the user's
  // rights are. That is why this test needs no change of user when run as root.
  EXPECT_NE(run.errors.find("gorswald: VORNIK.ERR could not be written at " + lord.igmDir +
                            "/VORNIK.ERR (" + lord.igmDir +
                            "/VORNIK.ERR: Is a directory): Carrier Lost!!, Terminating...\n"),
            std::string::npos)
      << run.errors;
  // The reason for the end is told once more in the last line, apart from the note about the log.
  EXPECT_TRUE(run.errors.ends_with("gorswald: node 1 ended: Carrier Lost!!, Terminating...\n"))
      << run.errors;
}

}  // namespace
