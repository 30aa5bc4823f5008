// ctest label: quick
#include "lord/info_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lord/number_text.h"

namespace {

// What LORD writes is what the door and the bridge read back, line by line.
TEST(InfoFileTest, LinesLordWritesReadBackAtTheirNumbers) {
  InfoFile info;
  info.recordIndex = 2;
  info.name = "Lady Grey";
  info.comPort = 3;
  info.baudRate = 38400;
  info.driver = "fossil";
  info.fairy = FairyLine(true);
  const std::vector<std::string> lines = info.Lines();
  // This check is fatal because the lines below are indexed without a bounds check.
  ASSERT_EQ(lines.size(), size_t{kDropLines});
  // The kDrop constants count lines from 1 and the vector from 0, hence the - 1. Index 2 reads
  // back as 2, so it is written without an offset.
  EXPECT_EQ(ReadNumber(lines[kDropRecordLine - 1]), 2);
  EXPECT_EQ(lines[kDropNameLine - 1], "Lady Grey");
  EXPECT_EQ(ReadNumber(lines[kDropPortLine - 1]), 3);
  EXPECT_EQ(ReadNumber(lines[kDropBaudLine - 1]), 38400);
  EXPECT_TRUE(NamesFossilDriver(lines[kDropDriverLine - 1]));
  EXPECT_TRUE(SaysFairy(lines[kDropFairyLine - 1]));
  EXPECT_FALSE(SaysFairy(FairyLine(false)));
  EXPECT_FALSE(NamesFossilDriver("DIRECT"));
}

// The node number becomes the extension, without padding. The temporary copy differs in its stem,
// so it can't collide with the node's own file.
TEST(InfoFileTest, NamesTheNodesFileAndTheRewritesCopy) {
  EXPECT_EQ(InfoFileName(1), "INFO.1");
  EXPECT_EQ(InfoFileName(42), "INFO.42");
  EXPECT_EQ(InfoTempName(7), "INFO$$$$.7");
}

}  // namespace
