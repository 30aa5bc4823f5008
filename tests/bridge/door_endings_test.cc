// ctest label: processes
// The bridge's log tells how each visit ended as the door saw it, and carries what the door
// says on its standard error, with the node.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/bridge/bridge_fixture.h"

namespace {

TEST_F(BridgeTest, ADoorThatStopsAtStartUpIsLoggedWithItsOwnMessage) {
  StartBridge();
  WriteCallerInfo(2, 1);
  std::filesystem::remove(lord.lordDir + "/NODE2.DAT");
  auto relay = Connect();
  relay->SendHello(InstalledTail(2));
  ASSERT_TRUE(relay->WaitFrame(relay::Code::kPort)) << bridge->output();
  EXPECT_TRUE(relay->WaitFrame(relay::Code::kEnded, 10)) << bridge->output();
  EXPECT_TRUE(
      LogHas("node 2: gorswald: node 2 ended: C:\\LORD\\NODE2.DAT NOT FOUND!!!, "
             "Terminating...\n"))
      << bridge->output();
  EXPECT_TRUE(LogHas("player \"Lady Grey\""));
  EXPECT_TRUE(LogHas(": error: C:\\LORD\\NODE2.DAT NOT FOUND!!!, Terminating...\n"))
      << bridge->output();
  EXPECT_EQ(bridge->output().find(": quit\n"), std::string::npos) << bridge->output();
}

}  // namespace
