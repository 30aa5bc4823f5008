// ctest label: processes
// A node whose door is still running is not given a second door, whoever started the first
// (a bridge killed and started again knows nothing of its doors: the node's lock tells).
#include <gtest/gtest.h>

#include <string>

#include "platform/node_lock.h"
#include "tests/bridge/bridge_fixture.h"

namespace {

TEST_F(BridgeTest, ANodeWhoseLockIsHeldIsRefusedThenServedOnceFree) {
  StartBridge();
  {
    NodeLock running;  // the door a bridge before this one left running
    ASSERT_EQ(running.Take(lord.igmDir + "/NODES", 1), NodeLock::Outcome::kTaken);
    auto relay = Connect();
    relay->SendHello(InstalledTail(1));
    ASSERT_TRUE(relay->WaitFrame(relay::Code::kRefused)) << bridge->output();
    EXPECT_EQ(relay->Frame(relay::Code::kRefused)->bytes.substr(1),
              "Gorsewald is not available: node 1 is already in a visit.");
    EXPECT_FALSE(relay->Frame(relay::Code::kPort));
  }
  auto relay = Connect();
  relay->SendHello(InstalledTail(1));
  EXPECT_TRUE(relay->WaitFrame(relay::Code::kPort)) << bridge->output();
  relay->SendData("QUIT!");
}

}  // namespace
