// ctest label: quick
// A FOSSIL session on a socket pair, run in this process with a real node socket: what the
// watchers see and what their keys do, checked at each of the door's key waits.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "monitor/node_connection.h"
#include "platform/node_sockets.h"
#include "platform/platform.h"
#include "platform/stdio_fossil.h"
#include "platform/watch_server.h"
#include "tests/support/session_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/video_rows.h"

namespace {

constexpr uint8_t kF1 = 59;
constexpr uint8_t kF3 = 61;
constexpr uint8_t kF4 = 62;

// Where two screens first differ, or empty when they are the same cell for cell.
std::string Difference(const VideoMemory& watched, const VideoMemory& local) {
  for (int row = 1; row <= VideoMemory::kRows; ++row)
    for (int column = 1; column <= VideoMemory::kColumns; ++column)
      if (watched.Char(row, column) != local.Char(row, column) ||
          watched.Attr(row, column) != local.Attr(row, column)) {
        char where[160];
        std::snprintf(where, sizeof where, "row %d column %d: watcher %02X/%02X, console %02X/%02X",
                      row, column, watched.Char(row, column), watched.Attr(row, column),
                      local.Char(row, column), local.Attr(row, column));
        return std::string(where) + "\nwatcher row: " + RowText(watched, row) +
               "\nconsole row: " + RowText(local, row);
      }
  if (watched.cursorCell != local.cursorCell || watched.cursorShown != local.cursorShown)
    return "the cursor: watcher " + std::to_string(watched.cursorCell) +
           (watched.cursorShown ? " shown" : " hidden") + ", console " +
           std::to_string(local.cursorCell) + (local.cursorShown ? " shown" : " hidden");
  return {};
}

// Everything until the door hangs up.
std::string ReadToEnd(int fd) {
  std::string bytes;
  char chunk[4096];
  for (ssize_t count; (count = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, count);
  return bytes;
}

// Takes everything the door has written to the watcher so far; false when it hung up.
bool TakeWaiting(NodeConnection& watcher) {
  for (;;) {
    pollfd ready{watcher.fd(), POLLIN, 0};
    if (watcher.fd() < 0) return false;
    if (poll(&ready, 1, 0) <= 0) return true;
    if (!watcher.Receive(0)) return false;
  }
}

class WatchedSession : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line_), 0);
    lineFossil_ = std::make_unique<StdioFossil>(line_[1], line_[1]);
    platform().fossil = lineFossil_.get();
    platform().watch = &server_;
    UseFossilCaller(false);
    SendFromCaller("\x1b[24;1R");  // the caller's terminal answers the ANSI question
    nodesDir_ = lord.igmDir + "/NODES";
  }

  void TearDown() override {
    lineFossil_.reset();
    for (int fd : line_)
      if (fd >= 0) close(fd);
    SessionTest::TearDown();
  }

  void SendFromCaller(const std::string& bytes) {
    ASSERT_EQ(write(line_[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the door sent the caller is read and dropped, so the line never fills up.
  void DrainCaller() {
    char bytes[4096];
    pollfd ready{line_[0], POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && read(line_[0], bytes, sizeof bytes) > 0) {
    }
  }

  // Script steps, each run while the door waits for a key.
  void Connect(NodeConnection& watcher) {
    Check([this, &watcher] { ASSERT_TRUE(watcher.Open(nodesDir_, lord.node)) << nodesDir_; });
  }
  void CallerKey(const std::string& key) {
    Check([this, key] {
      DrainCaller();
      SendFromCaller(key);
    });
  }
  void WatcherSends(NodeConnection& watcher, uint8_t code) {
    Check([&watcher, code] { ASSERT_TRUE(watcher.SendKey(code)); });
  }
  // The watcher's screen is the local console's, cell for cell, with its cursor.
  void SameScreen(NodeConnection& watcher, const std::string& after) {
    Check([&watcher, after] {
      ASSERT_TRUE(TakeWaiting(watcher)) << after;
      ASSERT_TRUE(watcher.screen().HasScreen()) << after;
      EXPECT_EQ(Difference(watcher.screen().video(), platform().video), "") << "after " << after;
    });
  }

  WatchServer server_;
  std::string nodesDir_;

 private:
  int line_[2] = {-1, -1};
  std::unique_ptr<StdioFossil> lineFossil_;
};

TEST_F(WatchedSession, WatcherSeesTheLocalConsoleCellForCellAfterEachKey) {
  NodeConnection watcher;
  Connect(watcher);
  SameScreen(watcher, "connecting at the main menu");
  for (const char* key : {"g", "h", "l", "y", " ", "q", "?", "q", "s", "\r"}) {
    CallerKey(key);
    SameScreen(watcher, std::string("key ") + key);
  }
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

TEST_F(WatchedSession, SeveralWatchersSeeTheSameScreen) {
  NodeConnection first, second, third;
  Connect(first);
  CallerKey("g");
  Connect(second);
  Connect(third);
  CallerKey("h");
  for (NodeConnection* watcher : {&first, &second, &third}) SameScreen(*watcher, "h");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

TEST_F(WatchedSession, StatusTellsWhoIsOnTheNode) {
  NodeConnection watcher;
  Connect(watcher);
  Check([&] {
    ASSERT_TRUE(TakeWaiting(watcher));
    ASSERT_TRUE(watcher.screen().HasStatus());
    const WatchStatus& status = watcher.screen().status();
    EXPECT_EQ(status.node, lord.node);
    EXPECT_EQ(status.name, TrimRight(lord.players[0].playerName));
    EXPECT_EQ(status.kind, "FOSSIL");
    EXPECT_EQ(status.timeLeft, run().session.timeLeft);
  });
  ASSERT_TRUE(RunDoor());
}

TEST_F(WatchedSession, F1FromTheWatcherAddsFiveMinutesAndTheStatusRowShowsThem) {
  NodeConnection watcher;
  int16_t before = 0;
  Connect(watcher);
  Check([&] { before = run().session.timeLeft; });
  WatcherSends(watcher, kF1);
  Check([&] {
    EXPECT_EQ(run().session.timeLeft, before + 5);
    ASSERT_TRUE(TakeWaiting(watcher));
    EXPECT_EQ(watcher.screen().status().timeLeft, before + 5);
    EXPECT_NE(RowText(watcher.screen().video(), 25).find("TimeLeft: " + std::to_string(before + 5)),
              std::string::npos)
        << RowText(watcher.screen().video(), 25);
  });
  SameScreen(watcher, "F1");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

TEST_F(WatchedSession, F3FromTheWatcherShowsTheReturnTextAndEndsWithThePlayerSaved) {
  NodeConnection watcher;
  Connect(watcher);
  CallerKey("g");
  WatcherSends(watcher, kF3);
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
  // The text was published before the door's pause; the watcher reads it afterwards, one
  // frame at a time, since the cleared screen of the end follows it.
  bool shown = false;
  WatchedScreen screen = watcher.screen();
  const std::string bytes = ReadToEnd(watcher.fd());
  for (size_t at = 0; at + watch::kHeaderSize <= bytes.size() && !shown;) {
    const size_t size = watch::kHeaderSize + static_cast<uint8_t>(bytes[at + 1]) +
                        256 * static_cast<uint8_t>(bytes[at + 2]);
    ASSERT_TRUE(screen.Take(bytes.data() + at, std::min(size, bytes.size() - at)));
    at += size;
    for (int row = 1; row <= 24; ++row)
      shown =
          shown || RowText(screen.video(), row).find("The SysOp is Returning you to LORD!!") == 0;
  }
  EXPECT_TRUE(shown);
  EXPECT_EQ(SavedPlayer().playerName, lord.players[0].playerName);
}

TEST_F(WatchedSession, F4FromTheWatcherHangsUpWithThePlayerSavedAndTheSocketGone) {
  NodeConnection watcher;
  Connect(watcher);
  CallerKey("g");
  CallerKey("h");
  CallerKey("l");
  CallerKey("y");  // buys a licence: the save must show it
  WatcherSends(watcher, kF4);
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
  EXPECT_EQ(SavedPlayer().gold, lord.players[0].gold - 25);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_FALSE(PathExists(nodesDir_ + "/" + NodeSocketName(lord.node)));
  EXPECT_FALSE(TakeWaiting(watcher));  // hung up on
}

// What a watcher may not send: the door hangs up on it and serves the caller on.
struct Misbehaviour {
  const char* name;
  std::string bytes;
};
void PrintTo(const Misbehaviour& m, std::ostream* out) { *out << m.name; }

class MisbehavingWatcher : public WatchedSession,
                           public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(MisbehavingWatcher, IsHungUpOnAndTheOthersWatchOn) {
  NodeConnection bad, good;
  int16_t before = 0;
  Connect(bad);
  Connect(good);
  Check([&] {
    before = run().session.timeLeft;
    const std::string& bytes = GetParam().bytes;
    ASSERT_EQ(send(bad.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  });
  CallerKey("g");
  Check([&] {
    EXPECT_FALSE(TakeWaiting(bad));
    // Keys sent before the fault count; none of a flood beyond what the door takes.
    EXPECT_LE(run().session.timeLeft, before + 5 * static_cast<int>(WatchServer::kKeyLimit));
  });
  SameScreen(good, "g");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Watchers, MisbehavingWatcher,
                         ::testing::Values(Misbehaviour{"Garbage", "hello"},
                                           Misbehaviour{"PlainKey", "q"},
                                           Misbehaviour{"F5", std::string(1, '\x3f')},
                                           Misbehaviour{"Flood", std::string(200, '\x3b')}),
                         [](const ::testing::TestParamInfo<Misbehaviour>& info) {
                           return info.param.name;
                         });

TEST_F(WatchedSession, WatcherThatStopsReadingIsDroppedAndTheCallerServedOn) {
  NodeConnection stalled;
  Connect(stalled);
  // Menus that change the screen each time, far more than a watcher's queue and socket hold.
  for (int round = 0; round < 150; ++round) {
    CallerKey("g");
    CallerKey("q");
  }
  Check([&] {
    EXPECT_FALSE(server_.Watched());
    TakeWaiting(stalled);  // what the socket held: the door may send the rest now
  });
  CallerKey("g");
  Check([&] {
    EXPECT_FALSE(TakeWaiting(stalled));  // the frame it had begun, then why, then the end
    EXPECT_FALSE(stalled.Broken());
    EXPECT_EQ(stalled.screen().hangUp(), watch::HangUp::kFellBehind);
  });
  // It may come back, and sees the screen as it is now.
  NodeConnection back;
  Connect(back);
  SameScreen(back, "coming back");
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

// Every watcher place taken: one more is told so, with who is on the node, and hung up on.
TEST_F(WatchedSession, WatcherBeyondTheLastPlaceIsToldThePlacesAreFull) {
  std::vector<NodeConnection> watchers(WatchServer::kWatcherLimit);
  for (NodeConnection& watcher : watchers) Connect(watcher);
  CallerKey("g");
  NodeConnection extra;
  Connect(extra);
  CallerKey("h");
  Check([&] {
    EXPECT_FALSE(TakeWaiting(extra));
    EXPECT_EQ(extra.screen().hangUp(), watch::HangUp::kWatchersFull);
    EXPECT_FALSE(extra.screen().HasScreen());
    ASSERT_TRUE(extra.screen().HasStatus());
    EXPECT_EQ(extra.screen().status().name, TrimRight(lord.players[0].playerName));
  });
  SameScreen(watchers.back(), "h");  // the others watch on
  ASSERT_TRUE(RunDoor());
  EXPECT_EQ(wait.steps.size(), 0u);
}

TEST_F(WatchedSession, SocketIsOnlyTheUsersAndGoneAfterTheSession) {
  const std::string socketPath = nodesDir_ + "/" + NodeSocketName(lord.node);
  Check([&] {
    struct stat folder {
    }, node{};
    ASSERT_EQ(lstat(nodesDir_.c_str(), &folder), 0);
    ASSERT_EQ(lstat(socketPath.c_str(), &node), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(S_ISSOCK(node.st_mode));
    EXPECT_EQ(node.st_mode & 0777, 0600u);
  });
  ASSERT_TRUE(RunDoor());  // ends by the keyboard time-out
  EXPECT_EQ(wait.steps.size(), 0u);
  EXPECT_FALSE(PathExists(socketPath));
  EXPECT_TRUE(PathExists(nodesDir_));
}

}  // namespace
