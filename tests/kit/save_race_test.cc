// ctest label: processes
// PLAYER.DAT exchanged in a loop (renameat2 with RENAME_EXCHANGE) for a link to a file of the
// door's user outside LORD's directory while a visit saves, as a user who may write LORD's
// directory can do: the save goes into the PLAYER.DAT start-up read or is refused in
// VORNIK.ERR, and the file the link leads to is never written. Both as gorsbridge starts the
// door (under the emulator's drives, the link leading out of them) and as a Linux board does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "kit/state/door_session.h"
#include "lordsim/sample_lord.h"
#include "tests/support/door_over_socket.h"
#include "tests/support/socket_caller.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTries = 12;

struct RaceWay {
  const char* name;
  bool drives;
};

class SaveRaceTest : public ::testing::TestWithParam<RaceWay> {
 protected:
  void SetUp() override {
    drive = dir.path() + "/c";
    lord = MakeSampleLord(drive);
    moduleDir = lord.igmDir;
    if (GetParam().drives) {
      WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
      moduleDir = "C:\\GORSWALD";
      setenv("GORSWALD_DRIVES", ("C=" + drive).c_str(), 1);
    }
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "FOSSIL";
    WriteInfoFile(lord.lordDir, 1, info);
    fs::create_directories(dir.path() + "/home");
    outside = dir.path() + "/home/notes.dat";
    fs::create_symlink(outside, lord.lordDir + "/bait");
    // Bytes behind the name's length are written back as blanks: a save shows in them.
    marked = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    const size_t length = static_cast<unsigned char>(marked[0]);
    ASSERT_LT(length, 20u);
    marked.replace(1 + length, 20 - length, std::string(20 - length, 'J'));
  }
  void TearDown() override { unsetenv("GORSWALD_DRIVES"); }

  std::string Player() const { return lord.lordDir + "/PLAYER.DAT"; }
  void Exchange() const {
    renameat2(AT_FDCWD, Player().c_str(), AT_FDCWD, (lord.lordDir + "/bait").c_str(),
              RENAME_EXCHANGE);
  }

  TempDir dir;
  std::string drive;
  SampleLord lord;
  std::string moduleDir;
  std::string outside;
  std::string marked;
};

TEST_P(SaveRaceTest, NeverWritesOutsideAndNeverLosesTheSaveUntold) {
  int saved = 0;
  int refused = 0;
  int untold = 0;
  int outsideWritten = 0;
  int exchanges = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    WriteTextFile(Player(), marked);
    WriteTextFile(outside, marked);
    fs::remove(lord.igmDir + "/VORNIK.ERR");
    SocketCaller caller(GORSWALD_BINARY, {"/CP" + moduleDir, "/N1"}, lord.lordDir);
    std::string why;
    ASSERT_TRUE(ReachMainMenu(caller, &why)) << why;
    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread exchanger([&] {
      while (!stop) {
        Exchange();
        ++swaps;
      }
    });
    // A hang-up: the door saves the caller as for a lost carrier.
    kill(caller.pid(), SIGHUP);
    const int status = caller.WaitExit(30);
    stop = true;
    exchanger.join();
    exchanges += swaps;
    if (fs::is_symlink(Player())) Exchange();
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(fs::is_symlink(Player()));

    const std::string log = ReadTextFile(lord.igmDir + "/VORNIK.ERR");
    const bool told = log.find("is not the file read at start-up") != std::string::npos ||
                      log.find("File access error #") != std::string::npos;
    if (ReadTextFile(outside) != marked) ++outsideWritten;
    if (ReadTextFile(Player()) != marked) {
      ++saved;
    } else if (told) {
      ++refused;
    } else {
      ++untold;
      ADD_FAILURE() << "try " << attempt << ": not saved, and VORNIK.ERR says\n" << log;
    }
  }
  EXPECT_EQ(outsideWritten, 0);
  EXPECT_EQ(untold, 0);
  EXPECT_EQ(saved + refused, kTries);
  std::cout << GetParam().name << ": " << kTries << " tries, " << saved << " saved, " << refused
            << " refused and told, " << untold << " lost untold, " << outsideWritten
            << " wrote outside; " << exchanges << " exchanges\n";
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveRaceTest,
                         ::testing::Values(RaceWay{"UnderTheDrives", true},
                                           RaceWay{"OnALinuxBoard", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
