// ctest label: package
// What a sysop installs: cmake --install into a scratch prefix, the guide's from-source
// commands as written, the Debian package unpacked into a scratch root and checked by
// lintian, the bridge's unit as systemd reads it, and the man pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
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

const std::vector<std::string> kAllPrograms = {"gorswald", "gorsinst", "lordsim", "gorsmon",
                                               "gorsbridge"};

// The programs this build made: the three always, the others when they were built.
std::vector<std::string> BuiltPrograms() {
  std::vector<std::string> programs;
  for (const std::string& program : kAllPrograms) {
    if (PathExists(std::string(BUILD_DIR "/") + program)) programs.push_back(program);
  }
  return programs;
}

bool OnPath(const std::string& program) {
  return RunProgram({"sh", "-c", "command -v " + program}, "").status == 0;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The program an installed unit starts: the first word of its ExecStart line.
std::string UnitProgram(const std::string& unit) {
  std::istringstream lines(ReadFileBytes(unit));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("ExecStart=", 0) == 0) return line.substr(10, line.find(' ') - 10);
  }
  return "";
}

// Everything of the package under `prefix`, for the programs given; `installedAs` is the
// prefix the files were installed for (the same path, or the one below a DESTDIR).
void ExpectInstalled(const std::string& prefix, const std::string& installedAs,
                     const std::vector<std::string>& programs) {
  for (const std::string& program : programs) {
    ProgramRun run = RunProgram({prefix + "/bin/" + program, "--version"}, "");
    EXPECT_EQ(run.status, 0) << program;
    EXPECT_EQ(run.output, program + " 1.01\n");
  }
  for (const fs::path& page : ManPages()) {
    const std::string section = page.extension().string().substr(1);
    const std::string installed =
        prefix + "/share/man/man" + section + "/" + page.filename().string() + ".gz";
    EXPECT_EQ(RunProgram({"gzip", "-dc", installed}, "").output, ReadFileBytes(page)) << installed;
  }
  ProgramRun man = RunProgram({"man", "-l", prefix + "/share/man/man6/gorswald.6.gz"}, "");
  EXPECT_EQ(man.status, 0);
  EXPECT_NE(man.output.find("gorswald - Gorsewald, a hunting module"), std::string::npos)
      << man.output;
  const std::string doc = prefix + "/share/doc/gorsewald/";
  for (const char* file : {"SYSOP.md", "README.md", "RELAY.md", "screens/title.png", "LICENSE",
                           "copyright", "FILE_ID.DIZ", "changelog.gz"}) {
    EXPECT_TRUE(PathExists(doc + file)) << file;
  }
  EXPECT_EQ(FirstLine(RunProgram({"gzip", "-dc", doc + "changelog.gz"}, "").output),
            "gorsewald (1.01) unstable; urgency=medium");
  EXPECT_EQ(ReadFileBytes(prefix + "/share/gorsewald/VORNIK.DAT"),
            ReadFileBytes(SOURCE_DIR "/docs/sample/VORNIK.DAT"));
  const bool bridge = std::find(programs.begin(), programs.end(), "gorsbridge") != programs.end();
  EXPECT_EQ(PathExists(prefix + "/share/gorsewald/GORSWALD.EXE"),
            PathExists(BUILD_DIR "/dos/GORSWALD.EXE"));
  const std::string unit = prefix + "/lib/systemd/system/gorsbridge.service";
  EXPECT_EQ(PathExists(unit), bridge);
  if (bridge) {
    EXPECT_EQ(UnitProgram(unit), installedAs + "/bin/gorsbridge");
  }
  const std::string dosboxUnit = prefix + "/lib/systemd/system/gorswald-dosbox@.service";
  EXPECT_EQ(PathExists(dosboxUnit), bridge);
  if (bridge) {
    EXPECT_EQ(UnitProgram(dosboxUnit), "/usr/bin/dosbox");
  }
}

// The Debian package of this build, made in `out`; its path.
std::string MakePackage(const std::string& out) {
  ProgramRun pack = RunProgram(
      {CPACK_COMMAND, "-G", "DEB", "--config", BUILD_DIR "/CPackConfig.cmake", "-B", out}, "");
  EXPECT_EQ(pack.status, 0) << pack.output;
  ProgramRun arch = RunProgram({"dpkg", "--print-architecture"}, "");
  const std::string deb = out + "/gorsewald_1.01_" + FirstLine(arch.output) + ".deb";
  EXPECT_TRUE(PathExists(deb)) << pack.output;
  return deb;
}

TEST(InstallTest, ScratchPrefixHoldsTheProgramsThePagesAndTheGuide) {
  TempDir prefix;
  ProgramRun install =
      RunProgram({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix.path()}, "");
  ASSERT_EQ(install.status, 0) << install.output;
  ExpectInstalled(prefix.path(), prefix.path(), BuiltPrograms());
}

// The lines of the indented block that follows the guide's paragraph starting `intro`.
std::vector<std::string> GuideCommands(const std::string& intro) {
  std::istringstream lines(ReadFileBytes(SOURCE_DIR "/docs/SYSOP.md"));
  std::vector<std::string> commands;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    if (!found) {
      found = line.rfind(intro, 0) == 0;
    } else if (line.rfind("    ", 0) == 0) {
      commands.push_back(line.substr(4));
    } else if (!commands.empty()) {
      break;
    }
  }
  return commands;
}

// The words of the line in scripts/setup.sh that sets `name=(...)`.
std::vector<std::string> SetupList(const std::string& name) {
  std::istringstream lines(ReadFileBytes(SOURCE_DIR "/scripts/setup.sh"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + "=(", 0) != 0) continue;
    std::istringstream words(line.substr(name.size() + 2, line.find(')') - name.size() - 2));
    std::vector<std::string> list;
    for (std::string word; words >> word;) list.push_back(word);
    return list;
  }
  return {};
}

// A copy of the source tree without its builds and samples, as a sysop unpacks it.
void CopySource(const std::string& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(SOURCE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name == ".git" || name.rfind("build", 0) == 0 || name.rfind("sample", 0) == 0) continue;
    fs::copy(entry.path(), to + "/" + name, fs::copy_options::recursive);
  }
}

// docs/SYSOP.md's "From the source" commands, run as written in a fresh copy of the source
// (their install below a scratch DESTDIR): every program, the relay, the unit and the pages
// land under /usr/local.
TEST(GuideFromSourceTest, ItsCommandsBuildAndInstallEverything) {
  const std::vector<std::string> commands = GuideCommands("From the source, into `/usr/local`");
  ASSERT_EQ(commands.size(), 4u);
  // The packages are the ones ./play builds with.
  std::istringstream apt(commands[0]);
  std::vector<std::string> packages;
  for (std::string word; apt >> word;) packages.push_back(word);
  ASSERT_GE(packages.size(), 2u);
  EXPECT_EQ(packages[0] + " " + packages[1], "apt-get install");
  packages.erase(packages.begin(), packages.begin() + 2);
  EXPECT_EQ(packages, SetupList("play_packages"));

  TempDir scratch;
  const std::string source = scratch.path() + "/gorsewald";
  const std::string root = scratch.path() + "/root";
  CopySource(source);
  for (size_t i = 1; i < commands.size(); ++i) {
    ProgramRun run = RunProgram(
        {"env", "DESTDIR=" + root, "CMAKE_BUILD_PARALLEL_LEVEL=4", "sh", "-c", commands[i]}, "",
        source);
    ASSERT_EQ(run.status, 0) << commands[i] << "\n" << run.output;
  }
  ExpectInstalled(root + "/usr/local", "/usr/local", kAllPrograms);
  EXPECT_TRUE(PathExists(root + "/usr/local/share/gorsewald/GORSWALD.EXE"));
}

TEST(DebianPackageTest, UnpackedIntoAScratchRootItRunsAndDeclaresItsLibraries) {
  TempDir out;
  const std::string deb = MakePackage(out.path());
  ProgramRun depends = RunProgram({"dpkg-deb", "-f", deb, "Depends"}, "");
  for (const char* library : {"libncursesw6", "libtinfo6", "libtelnet2", "zlib1g"}) {
    EXPECT_NE(depends.output.find(library), std::string::npos) << depends.output;
  }
  const std::string root = out.path() + "/root";
  ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb, root}, "").status, 0);
  ExpectInstalled(root + "/usr", "/usr", BuiltPrograms());
  for (const std::string& program : BuiltPrograms()) {
    ProgramRun sections = RunProgram({"readelf", "-S", root + "/usr/bin/" + program}, "");
    EXPECT_EQ(sections.status, 0);
    EXPECT_EQ(sections.output.find(".symtab"), std::string::npos) << program << " not stripped";
  }
}

// Debian's own checker finds no error in the package.
TEST(DebianPackageTest, LintianFindsNoError) {
  if (!OnPath("lintian")) GTEST_SKIP() << "lintian is not installed (./test installs it)";
  TempDir out;
  const std::string deb = MakePackage(out.path());
  RunOptions options;
  options.splitErrors = true;  // as root it says so on standard error
  ProgramRun lint = RunProgram({"lintian", deb}, options);
  std::istringstream lines(lint.output);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
  }
  EXPECT_EQ(lint.status, 0) << lint.output << lint.errors;
}

// The units as each way of installing puts them under a scratch root.
struct UnitInstall {
  const char* name;
  std::string prefix;  // what the unit's paths are below
  std::function<void(const std::string& root)> install;
};
void PrintTo(const UnitInstall& c, std::ostream* out) { *out << c.name; }

class BridgeUnitTest : public ::testing::TestWithParam<UnitInstall> {
 protected:
  // systemd-analyze verify of `unit` (a file, or an instance by name), with the scratch root
  // as the file system (the machine's own units copied in for the targets the unit names)
  // and the installed pages as the manual (its Documentation= line).
  void ExpectSystemdTakes(const std::string& root, const std::string& unit) {
    if (!OnPath("systemd-analyze"))
      GTEST_SKIP() << "systemd-analyze is not installed (it comes with systemd): not verified";
    fs::create_directories(root + "/lib/systemd");
    ASSERT_EQ(RunProgram({"cp", "-an", "/lib/systemd/system", root + "/lib/systemd/"}, "").status,
              0);
    ProgramRun verify = RunProgram({"env", "MANPATH=" + root + GetParam().prefix + "/share/man",
                                    "systemd-analyze", "verify", "--root=" + root, unit},
                                   "");
    EXPECT_EQ(verify.status, 0) << verify.output;
    EXPECT_EQ(verify.output, "");
  }
};

// The unit starts the installed bridge, and systemd takes it.
TEST_P(BridgeUnitTest, StartsTheInstalledBridgeAndSystemdVerifiesIt) {
  if (!PathExists(BUILD_DIR "/gorsbridge")) GTEST_SKIP() << "gorsbridge was not built";
  TempDir scratch;
  const std::string root = scratch.path() + "/root";
  GetParam().install(root);
  const std::string unit = GetParam().prefix + "/lib/systemd/system/gorsbridge.service";
  ASSERT_TRUE(PathExists(root + unit));
  EXPECT_EQ(UnitProgram(root + unit), GetParam().prefix + "/bin/gorsbridge");
  ExpectSystemdTakes(root, unit);
}

// The unit of a DOSBox node is installed beside the bridge's, and systemd takes an instance
// of it (node 1's), with Debian's DOSBox where the unit names it.
TEST_P(BridgeUnitTest, InstallsTheDosboxNodesUnitBesideItAndSystemdVerifiesAnInstance) {
  if (!PathExists(BUILD_DIR "/gorsbridge")) GTEST_SKIP() << "gorsbridge was not built";
  if (!OnPath("dosbox")) GTEST_SKIP() << "DOSBox is not installed (./test installs it)";
  TempDir scratch;
  const std::string root = scratch.path() + "/root";
  GetParam().install(root);
  const std::string unit = GetParam().prefix + "/lib/systemd/system/gorswald-dosbox@.service";
  ASSERT_TRUE(PathExists(root + unit));
  EXPECT_EQ(ReadFileBytes(root + unit),
            ReadFileBytes(SOURCE_DIR "/dos/board/gorswald-dosbox@.service"));
  fs::create_directories(root + "/usr/bin");
  fs::copy_file("/usr/bin/dosbox", root + "/usr/bin/dosbox");
  ExpectSystemdTakes(root, "gorswald-dosbox@1.service");
}

INSTANTIATE_TEST_SUITE_P(
    Installs, BridgeUnitTest,
    ::testing::Values(UnitInstall{"CmakeInstallToUsrLocal", "/usr/local",
                                  [](const std::string& root) {
                                    ProgramRun install = RunProgram(
                                        {"env", "DESTDIR=" + root, CMAKE_COMMAND, "--install",
                                         BUILD_DIR, "--prefix", "/usr/local"},
                                        "");
                                    ASSERT_EQ(install.status, 0) << install.output;
                                  }},
                      UnitInstall{
                          "DebianPackage", "/usr",
                          [](const std::string& root) {
                            const std::string deb =
                                MakePackage(fs::path(root).parent_path() / "deb");
                            ASSERT_EQ(RunProgram({"dpkg-deb", "-x", deb, root}, "").status, 0);
                          }}),
    [](const ::testing::TestParamInfo<UnitInstall>& info) { return info.param.name; });

// ./play and ./test build through scripts/setup.sh, which names the build and its log in
// one line first; a build that fails shows its output after that line. The copy's CMake
// is a stand-in that fails at once.
TEST(BuildScriptTest, NamesTheBuildAndItsLogBeforeBuilding) {
  TempDir scratch;
  fs::create_directories(scratch.path() + "/scripts");
  fs::create_directories(scratch.path() + "/bin");
  fs::copy_file(SOURCE_DIR "/scripts/setup.sh", scratch.path() + "/scripts/setup.sh");
  WriteFileBytes(scratch.path() + "/bin/cmake", "#!/bin/sh\necho \"cmake $*\"\nexit 1\n");
  fs::permissions(scratch.path() + "/bin/cmake", fs::perms::owner_all);
  ProgramRun run = RunProgram({"env", "PATH=" + scratch.path() + "/bin:/usr/bin:/bin", "bash", "-c",
                               "source scripts/setup.sh && build_targets gorswald"},
                              "", scratch.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "Building into build/ (output in build/build.log) ...\ncmake -S " +
                            scratch.path() + " -B " + scratch.path() +
                            "/build -DCMAKE_BUILD_TYPE=RelWithDebInfo\n"
                            "The build failed; its output is above and in " +
                            scratch.path() + "/build/build.log\n");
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
  for (const std::string& program : kAllPrograms) {
    EXPECT_NE(std::find(names.begin(), names.end(), program), names.end()) << program;
  }
}

}  // namespace
