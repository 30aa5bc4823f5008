#include "monitor/node_list.h"

#include <cstdio>

#include "monitor/node_connection.h"
#include "platform/node_sockets.h"

namespace {

// A door answers at its next wait; one busy for longer than this is left out.
constexpr int kAnswerLimitMs = 2000;
constexpr size_t kNameWidth = 20;

}  // namespace

std::vector<WatchStatus> AskActiveNodes(const std::string& nodesDir) {
  std::vector<WatchStatus> active;
  for (int node : ListNodeSockets(nodesDir)) {
    NodeConnection connection;
    // A socket nobody answers on is what a killed door left.
    if (!connection.Open(nodesDir, node)) continue;
    if (connection.ReceiveUntil([&] { return connection.screen().HasStatus(); }, kAnswerLimitMs))
      active.push_back(connection.screen().status());
  }
  return active;
}

std::string IdleText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::string NodeTable(const std::vector<WatchStatus>& nodes, int64_t now) {
  std::string table = "Node  Player                Minutes left  Session  Idle\n";
  for (const WatchStatus& node : nodes) {
    char line[160];
    std::snprintf(line, sizeof line, "%4d  %-*s  %12d  %-7s  %s\n", node.node,
                  static_cast<int>(kNameWidth), node.name.substr(0, kNameWidth).c_str(),
                  node.timeLeft, node.kind.c_str(), IdleText(now - node.idleSince).c_str());
    table += line;
  }
  return table;
}
