// ctest label: processes
// The real door under an emulator's drive map: its check goes through the drives, and it
// reaches nothing outside them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "lordsim/sample_lord.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file and directory under `root` with its bytes and mode, links as their targets.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_nsec);
    if (entry.is_symlink()) what += " -> " + fs::read_symlink(entry.path()).string();
    if (entry.is_regular_file()) what += " " + ReadTextFile(entry.path().string());
    tree[entry.path().string()] = what;
  }
  return tree;
}

// Drive C: with LORD in C:\LORD and the module in C:\GORSWALD; another board's LORD outside
// it, whose player and drop file the door must not touch.
class ConfinedDoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive = dir.path() + "/c";
    outside = dir.path() + "/other";
    lord = MakeSampleLord(drive);
    MakeSampleLord(outside);
    fs::remove(outside + "/GORSWALD/VORNIK.DAT");
  }

  // The door as gorsbridge starts it: in LORD's directory, the drives in its environment.
  ProgramRun RunDoor(const std::string& moduleDir) {
    RunOptions options;
    options.workDir = lord.lordDir;
    options.splitErrors = true;
    return RunProgram(
        {"env", "GORSWALD_DRIVES=C=" + drive, GORSWALD_BINARY, "/CP" + moduleDir, "/N1"}, options);
  }

  TempDir dir;
  std::string drive;
  std::string outside;
  SampleLord lord;
};

TEST_F(ConfinedDoorTest, ALinuxPathInVornikDatIsNotFollowed) {
  WriteConfig(lord.igmDir, outside + "/LORD", "C:\\GORSWALD");
  const auto before = Tree(outside);
  const ProgramRun run = RunDoor("C:\\GORSWALD");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(ReadTextFile(lord.lordDir + "/VORNIK.ERR").find("Invalid configuration file!!!"),
            std::string::npos);
  EXPECT_NE(run.errors.find("outside the emulator's drives (C=" + drive + ")"), std::string::npos)
      << run.errors;
  EXPECT_EQ(Tree(outside), before);
}

TEST_F(ConfinedDoorTest, AModuleDirectoryLinkedOutOfTheDriveIsNotEntered) {
  WriteConfig(outside + "/GORSWALD", "C:\\LORD", "C:\\LINKED");
  fs::create_symlink(outside + "/GORSWALD", drive + "/LINKED");
  const auto before = Tree(outside);
  const ProgramRun run = RunDoor("C:\\LINKED");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(ReadTextFile(lord.lordDir + "/VORNIK.ERR")
                .find("Configfile NOT FOUND or INVALID CommandLine Parameter!!!"),
            std::string::npos);
  EXPECT_NE(run.errors.find("C:\\LINKED\\VORNIK.DAT, which is outside the emulator's drives"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(Tree(outside), before);
}

// gorswald --check on a board installed the DOS way, its drives from --drive or from the
// environment gorsbridge gives the door.
class DriveCheckTest : public ConfinedDoorTest {
 protected:
  void SetUp() override {
    ConfinedDoorTest::SetUp();
    WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
    InfoFile info;
    info.name = "Bob";
    info.comPort = 1;
    WriteInfoFile(lord.lordDir, 1, info);
  }
  ProgramRun Check(const std::vector<std::string>& how) {
    std::vector<std::string> argv = {"env"};
    if (how[0] == "env") argv.push_back("GORSWALD_DRIVES=C=" + drive);
    argv.push_back(GORSWALD_BINARY);
    argv.push_back("--check");
    if (how[0] == "option") argv.insert(argv.end(), {"--drive", "C=" + drive});
    argv.insert(argv.end(), {"/CPC:\\GORSWALD", "/N1"});
    return RunProgram(argv, RunOptions{});
  }
};

TEST_F(DriveCheckTest, PassesOnTheBoardAndNamesTheLinuxFileThatIsMissing) {
  for (const std::string how : {"option", "env"}) {
    ProgramRun run = Check({how});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("C:\\LORD\\ is " + lord.lordDir), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("port 1 in the emulator"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("(here: " + lord.lordDir + "/VORNIK.ERR)"), std::string::npos)
        << run.output;
  }
  fs::rename(lord.lordDir + "/PLAYER.DAT", lord.lordDir + "/PLAYER.OLD");
  ProgramRun run = Check({"option"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("PLAYER.DAT: " + lord.lordDir + "/PLAYER.DAT: No such file"),
            std::string::npos)
      << run.output;
}

}  // namespace
