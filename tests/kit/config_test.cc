// ctest label: quick
// VORNIK.DAT: the directory rule and ReadConfig on real files.
#include "kit/files/config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

namespace fs = std::filesystem;

class ReadConfigTest : public SessionTest {
 protected:
  void Write(const std::string& bytes) { WriteTextFile(lord.igmDir + "/VORNIK.DAT", bytes); }
  // True when ReadConfig stopped the program, false when it returned. The path is handed over in
  // the door's form, in upper case with a backslash.
  bool Read() {
    return RunProgram([this] { ReadConfig(UpperCase(lord.igmDir) + "\\VORNIK.DAT"); });
  }
  // The run stopped with the message, before anything was loaded.
  void ExpectStopped(const std::string& message) {
    // Searches for the message instead of comparing the whole log, since a time stamp stands in
    // front of it.
    EXPECT_NE(ErrorLog().find(message + "\r\n"), std::string::npos) << ErrorLog();
    EXPECT_EQ(run().session.configLoaded, 0);
  }
  // LORD's directory in the DOS form a sysop would write, lower case.
  std::string DosLower(const std::string& linuxPath) const {
    // Turns /tmp/lord, for example, into c:\tmp\lord, so tests also cover the drive letter and the
    // change of case.
    std::string dos = "c:" + linuxPath;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    std::transform(dos.begin(), dos.end(), dos.begin(), ::tolower);
    return dos;
  }
};

TEST_F(ReadConfigTest, ReadsFiveLinesIntoFixedFields) {
  Write(DosLower(lord.lordDir) + "\n" + lord.igmDir + "\\\n" +
        "The Gorsewald Hunting Lodge And Tavern\n" + "Samuel-Alexander Q\n" +
        "Sysop\nsixth line\n");
  ASSERT_FALSE(Read());
  EXPECT_EQ(run().session.lordDir, FixedText(UpperCase(DosLower(lord.lordDir)) + "\\", 31));
  EXPECT_EQ(run().session.igmDir, FixedText(lord.igmDir + "\\", 31));
  // The 38 characters of the name are cut to the 30 the field holds; the first name below is cut
  // to 15 in the same way.
  EXPECT_EQ(run().session.bbsName, "The Gorsewald Hunting Lodge An");
  EXPECT_EQ(run().session.sysopFirstName, "Samuel-Alexande");
  EXPECT_EQ(run().session.sysopLastName, FixedText("Sysop", 15));
  EXPECT_EQ(run().session.configLoaded, 1);
  // Left open for the game to close.
  EXPECT_GE(run().session.configFile, 0);
  // Closing also puts the handle back to -1, the value for no open file.
  CloseConfig();
  EXPECT_EQ(run().session.configFile, -1);
  EXPECT_EQ(ErrorLog(), "");
}

TEST_F(ReadConfigTest, DirectoryEndingInBackslashIsUsedAsWritten) {
  Write(DosLower(lord.lordDir) + "\\\r\n" + lord.igmDir + "\r\nLodge\r\nSam\r\nSysop\r\n");
  ASSERT_FALSE(Read());
  // With the backslash already there, nothing is added and the lower case stays.
  EXPECT_EQ(run().session.lordDir, FixedText(DosLower(lord.lordDir) + "\\", 31));
  EXPECT_EQ(run().session.configLoaded, 1);
}

TEST_F(ReadConfigTest, MissingFileStopsBeforeAnythingIsSet) {
  fs::remove(lord.igmDir + "/VORNIK.DAT");
  ASSERT_TRUE(Read());
  ExpectStopped("Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating...");
  // Still the empty starting value, not even padded: the field is filled only after the file has
  // been opened.
  EXPECT_EQ(run().session.lordDir, "");
}

TEST_F(ReadConfigTest, LeadingBlanksBeforeABackslashedDirectoryFindNoPlayerFile) {
  Write("  " + lord.lordDir + "\\\r\n" + lord.igmDir + "\r\nLodge\r\nSam\r\nSysop\r\n");
  ASSERT_TRUE(Read());
  ExpectStopped("Invalid configuration file!!!, Terminating...");
  // The field is set before PLAYER.DAT is looked for, so it keeps the rejected directory, blanks
  // included.
  EXPECT_EQ(run().session.lordDir, FixedText("  " + lord.lordDir + "\\", 31));
}

TEST_F(ReadConfigTest, EmptyFirstLineLooksInTheRoot) {
  Write("\r\n" + lord.igmDir + "\r\nLodge\r\nSam\r\nSysop\r\n");
  ASSERT_TRUE(Read());
  ExpectStopped("Invalid configuration file!!!, Terminating...");
  // An empty line does not end in a backslash, so one is added, and that alone names the root
  // directory.
  EXPECT_EQ(run().session.lordDir, FixedText("\\", 31));
}

TEST_F(ReadConfigTest, DirectoryTooLongForTheFieldFindsNoPlayerFile) {
  // A real directory whose name, with its backslash, needs 32 characters.
  std::string deep = lord.lordDir + "/" + std::string(30 - lord.lordDir.size(), 'd');
  // The added backslash would be character 32 and is cut off by the 31-character field. The
  // directory and PLAYER.DAT then run together into one wrong name, so the copy made below is not
  // found.
  ASSERT_EQ(deep.size(), 31u);
  fs::create_directories(deep);
  fs::copy_file(lord.lordDir + "/PLAYER.DAT", deep + "/PLAYER.DAT");
  Write(deep + "\r\n" + lord.igmDir + "\r\nLodge\r\nSam\r\nSysop\r\n");
  ASSERT_TRUE(Read());
  ExpectStopped("Invalid configuration file!!!, Terminating...");
  EXPECT_EQ(run().session.lordDir, UpperCase(deep));
}

TEST_F(ReadConfigTest, FailureBeforeTheConfigurationIsLoadedKeepsTheCurrentDirectory) {
  // The module's directory is named as LORD's. It exists but holds no PLAYER.DAT, so the check
  // fails before configLoaded is set.
  Write(lord.igmDir + "\r\n" + lord.igmDir + "\r\nLodge\r\nSam\r\nSysop\r\n");
  // Starts away from LORD's directory; otherwise a run that changed to it on the way out would
  // look the same as one that stayed.
  fs::current_path(lord.igmDir);
  ASSERT_TRUE(Read());
  ExpectStopped("Invalid configuration file!!!, Terminating...");
  EXPECT_TRUE(fs::equivalent(fs::current_path(), lord.igmDir));
}

TEST_F(ReadConfigTest, ConfigFileLinesAreTakenByPositionOnly) {
  // Lines 2 to 5 are not checked: a wrong module directory only moves the error log.
  Write(lord.lordDir + "\r\n\r\n\r\n\r\n\r\n");
  ASSERT_FALSE(Read());
  // The empty second line follows the same rule as the first and becomes a lone backslash.
  EXPECT_EQ(run().session.igmDir, FixedText("\\", 31));
  EXPECT_EQ(run().session.bbsName, FixedText("", 30));
  EXPECT_EQ(run().session.configLoaded, 1);
}

}  // namespace
