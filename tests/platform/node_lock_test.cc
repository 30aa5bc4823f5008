// ctest label: quick

#include "platform/node_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

// Takes and probes per-node locks kept in a folder, to pin down who may hold one, when it ends and
// which folders are refused. Each test gets a fresh temporary directory in which the folder does
// not exist yet, so a test either lets `Take` create it or first puts something unsuitable in its
// place. A lock lasts as long as its object or its process, and `NodeLockHeld` looks from outside
// without taking anything.
class NodeLockTest : public ::testing::Test {
 protected:
  std::string nodes() const { return dir.path() + "/NODES"; }
  TempDir dir;
};

TEST_F(NodeLockTest, OneHolderPerNodeUntilItLetsGo) {
  EXPECT_FALSE(NodeLockHeld(nodes(), 1));
  {
    NodeLock first;
    ASSERT_EQ(first.Take(nodes(), 1), NodeLock::Outcome::kTaken);
    EXPECT_TRUE(NodeLockHeld(nodes(), 1));
    EXPECT_FALSE(NodeLockHeld(nodes(), 2));
    NodeLock second;
    // The refusal must also work between two objects in one process, which per-process `fcntl`
    // record locks would not give. The refused object stays usable and takes node 2 next.
    EXPECT_EQ(second.Take(nodes(), 1), NodeLock::Outcome::kHeldByAnother);
    EXPECT_EQ(second.Take(nodes(), 2), NodeLock::Outcome::kTaken);
  }
  EXPECT_FALSE(NodeLockHeld(nodes(), 1));
  EXPECT_FALSE(NodeLockHeld(nodes(), 2));
}

TEST_F(NodeLockTest, AKilledHolderLeavesNoLockBehind) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  // The child reports its result through the pipe, then sleeps with the lock held. SIGKILL runs no
  // destructor, so only the system's own cleanup can free the lock.
  if (holder == 0) {
    NodeLock lock;
    const char taken = lock.Take(nodes(), 3) == NodeLock::Outcome::kTaken ? 'y' : 'n';
    (void)!write(ready[1], &taken, 1);
    pause();
    _exit(0);
  }
  char taken = 0;
  ASSERT_EQ(read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'y');
  EXPECT_TRUE(NodeLockHeld(nodes(), 3));
  kill(holder, SIGKILL);
  // Waiting for the child makes sure it is gone, and its descriptors closed, before the lock is
  // probed again.
  waitpid(holder, nullptr, 0);
  EXPECT_FALSE(NodeLockHeld(nodes(), 3));
  NodeLock next;
  EXPECT_EQ(next.Take(nodes(), 3), NodeLock::Outcome::kTaken);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(NodeLockTest, AFolderOthersMayWriteHoldsNoLock) {
  ASSERT_EQ(mkdir(nodes().c_str(), 0777), 0);
  // `mkdir` reduces its mode by the umask (0777 under 022 becomes 0755), so the open mode has to
  // be set separately.
  ASSERT_EQ(chmod(nodes().c_str(), 0777), 0);
  NodeLock lock;
  EXPECT_EQ(lock.Take(nodes(), 1), NodeLock::Outcome::kUnavailable);
  EXPECT_NE(lock.problem().find(nodes() + ": a folder of another user or that others may write"),
            std::string::npos)
      << lock.problem();
  EXPECT_NE(lock.problem().find(", mode 0777)"), std::string::npos) << lock.problem();
}

TEST_F(NodeLockTest, APlainFileOrALinkForTheFolderOrTheLockSaysWhat) {
  NodeLock lock;
  WriteFileBytes(nodes(), "");
  EXPECT_EQ(lock.Take(nodes(), 1), NodeLock::Outcome::kUnavailable);
  EXPECT_EQ(lock.problem(), nodes() + " is not a folder");
  unlink(nodes().c_str());
  // The link leads to a real directory, so a check that followed links would accept it.
  ASSERT_EQ(symlink(dir.path().c_str(), nodes().c_str()), 0);
  EXPECT_EQ(lock.Take(nodes(), 1), NodeLock::Outcome::kUnavailable);
  EXPECT_EQ(lock.problem(), nodes() + " is a symbolic link, not a folder");
  unlink(nodes().c_str());
  ASSERT_EQ(mkdir(nodes().c_str(), 0700), 0);
  ASSERT_EQ(symlink("/tmp", (nodes() + "/NODE1.LCK").c_str()), 0);
  EXPECT_EQ(lock.Take(nodes(), 1), NodeLock::Outcome::kUnavailable);
  EXPECT_EQ(lock.problem(), nodes() + "/NODE1.LCK is a symbolic link");
  // The link stands only for node 1's lock file. Node 2 in the same folder is free, and a
  // successful `Take` clears the earlier problem text.
  EXPECT_EQ(lock.Take(nodes(), 2), NodeLock::Outcome::kTaken);
  EXPECT_EQ(lock.problem(), "");
}

}  // namespace
