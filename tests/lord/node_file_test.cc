// ctest label: quick
#include "lord/node_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Builds the text for node 2 and interrupt 4 and reads it back line by line. NodePortInterrupt
// gives -1 for a line that names no port and 0 for a port without a number.
TEST(NodeFileTextTest, ItsPortLineGivesTheInterruptLine) {
  std::istringstream text(NodeFileText(2, 4));
  int interrupt = -1;
  for (std::string line; std::getline(text, line);) {
    // getline splits at the line feed only, so a carriage return would stay on the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (int found = NodePortInterrupt(line); found >= 0) interrupt = found;
  }
  EXPECT_EQ(interrupt, 4);
  EXPECT_EQ(NodePortInterrupt("NODE 2"), -1);
  EXPECT_EQ(NodePortInterrupt("PORT X"), 0);
}

TEST(NodeFileTextTest, IsNamedForItsNode) {
  EXPECT_EQ(NodeFileName(3), "NODE3.DAT");
  EXPECT_EQ(NodeFileName(12), "NODE12.DAT");
}

}  // namespace
