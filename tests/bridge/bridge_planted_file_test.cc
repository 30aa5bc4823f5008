// ctest label: processes
// What a user of the board's group may put where LORD's files belong holds no node but its
// own: the real gorsbridge, a FIFO swapped in for INFO.<node> while hellos come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/bridge/bridge_fixture.h"

namespace {

using relay::Code;

// The frame answering a hello on a connection of its own, or nothing within `seconds`.
const relay::Event* Answer(FakeRelay& relay, double seconds) {
  if (!relay.WaitFrames(1, seconds)) return nullptr;
  return &relay.frames.front().frame;
}

TEST_F(BridgeTest, AFifoSwappedInForTheDropFileHoldsNoOtherNode) {
  WriteCallerInfo(2, 1);
  // A door that ends as soon as its caller hangs up, so that node 1 is free again at once.
  StartBridge(ECHO_DOOR_BINARY);
  const std::string info = lord.lordDir + "/INFO.1";
  const std::string fifo = lord.lordDir + "/INFO.1.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> swapping{true};
  std::thread swapper([&] {
    while (swapping) renameat2(AT_FDCWD, info.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
  });
  // Every hello for node 1 answered at once, whatever INFO.1 was when it was read.
  int answered = 0;
  for (int i = 0; i < 150; ++i) {
    auto relay = Connect();
    relay->SendHello(InstalledTail(1));
    const relay::Event* answer = Answer(*relay, 5);
    if (answer == nullptr) break;
    ++answered;
    if (answer->code == Code::kPort) relay->SendFrame(Code::kCarrierLost);
  }
  auto other = Connect();
  other->SendHello(InstalledTail(2));
  const relay::Event* otherAnswer = Answer(*other, 5);
  swapping = false;
  swapper.join();
  EXPECT_EQ(answered, 150) << bridge->output();
  ASSERT_NE(otherAnswer, nullptr) << bridge->output();
  EXPECT_EQ(otherAnswer->code, Code::kPort) << bridge->output();

  // Left as the FIFO: refused, and the log names it.
  if (!std::filesystem::is_fifo(info)) {
    ASSERT_EQ(renameat2(AT_FDCWD, info.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE), 0);
  }
  auto refused = Connect();
  refused->SendHello(InstalledTail(1));
  EXPECT_TRUE(refused->WaitFrame(Code::kRefused, 10)) << bridge->output();
  EXPECT_TRUE(LogHas("C:\\LORD\\INFO.1 is not a regular file.")) << bridge->output();

  kill(bridge->pid(), SIGTERM);
  EXPECT_EQ(bridge->Finish(20).status, 0) << bridge->output();
}

}  // namespace
