/*
 * Names and builds a node's line description and reads its PORT lines.
 */
#include "lord/node_file.h"

#include "lord/text_lines.h"

std::string NodeFileName(int node) { return "NODE" + std::to_string(node) + ".DAT"; }

int NodePortInterrupt(const std::string& line) {
  if (line.compare(0, 4, "PORT") != 0) return -1;
  // The matched prefix guarantees a last character; "PORT 12" gives 2.
  const char last = line.back();
  return last >= '0' && last <= '9' ? last - '0' : 0;
}

std::string NodeFileText(int node, int portValue) {
  return JoinTextLines(
      {"NODE " + std::to_string(node), "PORT " + std::to_string(portValue), "LOCKED 0"});
}
