// ctest label: processes
// A node lock that cannot be taken ends the door at start-up as a held one does, before
// anything of LORD's is read: two doors of one node would undo each other's visit. As root,
// the door runs as another user of the host (gorswald-test, made when missing).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lordsim/sample_lord.h"
#include "tests/support/other_user.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOther = kOtherUserName;

struct UnusableLockCase {
  const char* name;
  // Puts the NODES folder at `nodes` in the way; the door will run as `door`.
  std::function<void(const std::string& nodes, const passwd& door)> make;
  // What the door says about it after "(", {nodes} standing for the folder.
  std::string said;
};

class UnusableNodeLockTest : public ::testing::TestWithParam<UnusableLockCase> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the door as another user";
    const int uid = OtherUserId();
    const passwd* user = uid >= 0 ? getpwuid(static_cast<uid_t>(uid)) : nullptr;
    if (user == nullptr) GTEST_SKIP() << "useradd could not make the user " << kOther;
    door = *user;
    lord = MakeSampleLord(dir.path());
    // The door's user owns the board; INFO.1 is gone, so a door that read LORD's files
    // would end on that instead.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      ASSERT_EQ(lchown(entry.path().c_str(), door.pw_uid, door.pw_gid), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    fs::remove(lord.lordDir + "/INFO.1");
  }

  std::string Said() const {
    std::string said = GetParam().said;
    const std::string marker = "{nodes}";
    for (size_t at; (at = said.find(marker)) != std::string::npos;)
      said.replace(at, marker.size(), nodes());
    return said;
  }
  std::string nodes() const { return lord.igmDir + "/NODES"; }

  TempDir dir;
  SampleLord lord;
  passwd door{};
};

TEST_P(UnusableNodeLockTest, EndsTheDoorAtStartUpSayingWhy) {
  GetParam().make(nodes(), door);
  const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  RunOptions options;
  options.workDir = lord.lordDir;
  options.splitErrors = true;
  options.uid = static_cast<int>(door.pw_uid);
  options.gid = static_cast<int>(door.pw_gid);
  // Every door of node 1 that the board starts ends the same way: none serves the node
  // unlocked beside another.
  std::vector<ProgramRun> runs;
  for (int door = 0; door < 2; ++door)
    runs.push_back(RunProgram({GORSWALD_BINARY, "/CP" + lord.igmDir, "/N1"}, options));

  const std::string message =
      "Node 1's lock " + nodes() + "/NODE1.LCK cannot be taken (" + Said() + ")!!!, Terminating...";
  for (const ProgramRun& run : runs) {
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.errors.find("gorswald: node 1 ended: " + message + "\n"), std::string::npos)
        << run.errors;
  }
  const std::vector<std::string> log = ReadLines(lord.lordDir + "/VORNIK.ERR");
  // The second door's line folded into the first's, as for any start that went no further.
  ASSERT_EQ(log.size(), 2u) << ReadTextFile(lord.lordDir + "/VORNIK.ERR");
  EXPECT_EQ(log[0].substr(19), message);
  EXPECT_EQ(log[1].substr(19), "...and 1 more like it");
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
  // The check says so too, and the lock is still not made where it cannot be.
  const ProgramRun check =
      RunProgram({GORSWALD_BINARY, "--check", "/CP" + lord.igmDir, "/N1"}, options);
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find("its lock " + nodes() + "/NODE1.LCK cannot be taken: " + Said()),
            std::string::npos)
      << check.output;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnusableNodeLockTest,
    ::testing::Values(
        UnusableLockCase{"NodesMadeByAnotherUser",
                         [](const std::string& nodes, const passwd&) {
                           ASSERT_EQ(mkdir(nodes.c_str(), 0755), 0);
                           ASSERT_EQ(chmod(nodes.c_str(), 0755), 0);
                         },
                         "{nodes}: a folder of another user or that others may write (owner "
                         "root, mode 0755); it must be gorswald-test's own, writable by nobody "
                         "else"},
        UnusableLockCase{"LockFileOfRootMode0600",
                         [](const std::string& nodes, const passwd& door) {
                           ASSERT_EQ(mkdir(nodes.c_str(), 0700), 0);
                           ASSERT_EQ(chown(nodes.c_str(), door.pw_uid, door.pw_gid), 0);
                           WriteTextFile(nodes + "/NODE1.LCK", "");
                           ASSERT_EQ(chmod((nodes + "/NODE1.LCK").c_str(), 0600), 0);
                         },
                         "{nodes}/NODE1.LCK: Permission denied for user gorswald-test (owner "
                         "root, mode 0600)"},
        UnusableLockCase{"NodesAPlainFile",
                         [](const std::string& nodes, const passwd& door) {
                           WriteTextFile(nodes, "");
                           ASSERT_EQ(chown(nodes.c_str(), door.pw_uid, door.pw_gid), 0);
                         },
                         "{nodes} is not a folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
