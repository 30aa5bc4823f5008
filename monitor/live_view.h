#pragma once

#include <string>

// Shows node `node`'s screen on this terminal until the sysop leaves or the session ends,
// passing F1-F4 to the door. Messages for the sysop go to `message`; the exit code is 0
// when the view was shown, 1 when the node could not be watched.
int WatchNodeLive(const std::string& nodesDir, int node, std::string* message);

// The monitor's last line: the node and the keys.
std::string MonitorLastLine(int node);
