// What a sysop installs: cmake --install into a scratch prefix, the Debian package unpacked
// into a scratch root, and the man pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> ManPages() {
  std::vector<fs::path> pages;
  for (const auto& entry : fs::directory_iterator(SOURCE_DIR "/docs/man")) {
    pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

// The package's programs: the three, and those of the bridge when they were built.
std::vector<std::string> Programs() {
  std::vector<std::string> programs = {"gorswald", "gorsinst", "lordsim"};
  for (const char* more : {"gorsbridge", "gorsmon"}) {
    if (PathExists(std::string(BUILD_DIR "/") + more)) programs.push_back(more);
  }
  return programs;
}

void ExpectInstalled(const std::string& prefix) {
  for (const std::string& program : Programs()) {
    ProgramRun run = RunProgram({prefix + "/bin/" + program, "--version"}, "");
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.output, program + " 1.01\n");
  }
  for (const fs::path& page : ManPages()) {
    const std::string section = page.extension().string().substr(1);
    const std::string installed =
        prefix + "/share/man/man" + section + "/" + page.filename().string();
    EXPECT_EQ(ReadFileBytes(installed), ReadFileBytes(page)) << installed;
  }
  ProgramRun man = RunProgram({"man", "-l", prefix + "/share/man/man6/gorswald.6"}, "");
  EXPECT_EQ(man.status, 0);
  EXPECT_NE(man.output.find("gorswald - Gorsewald, a hunting module"), std::string::npos)
      << man.output;
  const std::string doc = prefix + "/share/doc/gorsewald/";
  for (const char* file : {"SYSOP.md", "README.md", "LICENSE", "CHANGELOG", "FILE_ID.DIZ"}) {
    EXPECT_TRUE(PathExists(doc + file)) << file;
  }
  EXPECT_EQ(ReadFileBytes(prefix + "/share/gorsewald/VORNIK.DAT"),
            ReadFileBytes(SOURCE_DIR "/docs/sample/VORNIK.DAT"));
  if (PathExists(BUILD_DIR "/dos/GORSWALD.EXE")) {
    EXPECT_TRUE(PathExists(prefix + "/share/gorsewald/GORSWALD.EXE"));
  }
  if (PathExists(SOURCE_DIR "/bridge/gorsbridge.service")) {
    EXPECT_TRUE(PathExists(prefix + "/lib/systemd/system/gorsbridge.service"));
  }
}

TEST(InstallTest, ScratchPrefixHoldsTheProgramsThePagesAndTheGuide) {
  TempDir prefix;
  ProgramRun install =
      RunProgram({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, "");
  ASSERT_EQ(install.status, 0) << install.output;
  ExpectInstalled(prefix.path());
}

TEST(DebianPackageTest, UnpackedIntoAScratchRootItRunsAndDeclaresItsLibraries) {
  TempDir out;
  ProgramRun pack = RunProgram(
      {CPACK_COMMAND, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", out.path()},
      "");
  ASSERT_EQ(pack.status, 0) << pack.output;
  ProgramRun arch = RunProgram({"dpkg", "--print-architecture"}, "");
  const std::string deb =
      out.path() + "/gorsewald_1.01_" + arch.output.substr(0, arch.output.find('\n')) + ".deb";
  ASSERT_TRUE(PathExists(deb)) << pack.output;

  ProgramRun depends = RunProgram({"dpkg-deb", "-f", deb, "Depends"}, "");
  for (const char* library : {"libncursesw6", "libtinfo6", "libtelnet2", "zlib1g"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
  }
  const std::string root = out.path() + "/root";
  ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb, root}, "").status, 0);
  ExpectInstalled(root + "/usr");
  for (const std::string& program : Programs()) {
    ProgramRun sections = RunProgram({"readelf", "-S", root + "/usr/bin/" + program}, "");
    EXPECT_EQ(sections.status, 0);
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << program << " not stripped";
  }
}

class ManPageTest : public ::testing::TestWithParam<fs::path> {};

TEST_P(ManPageTest, HasNoMandocWarning) {
  ProgramRun lint = RunProgram({"mandoc", "-T", "lint", "-W", "warning", GetParam().string()}, "");
  EXPECT_EQ(lint.status, 0);
  EXPECT_EQ(lint.output, "");
}

INSTANTIATE_TEST_SUITE_P(Pages, ManPageTest, ::testing::ValuesIn(ManPages()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.filename().string();
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

// Every program a sysop runs has its page.
TEST(ManPagesTest, EveryProgramHasOne) {
  std::vector<std::string> names;
  for (const fs::path& page : ManPages()) names.push_back(page.stem().string());
  for (const std::string& program : Programs()) {
    EXPECT_NE(std::find(names.begin(), names.end(), program), names.end()) << program;
  }
}

}  // namespace
