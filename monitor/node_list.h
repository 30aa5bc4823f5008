#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/watch_protocol.h"

// Why the NODES folder at `nodesDir` cannot be looked in, or empty. A folder not made yet,
// in a module directory that is there, is none: no door has run there.
std::string NodesDirProblem(const std::string& nodesDir);

// What the sockets in the NODES folder answer: what the door on each node says about
// itself, and the nodes this user may not watch.
struct NodeSurvey {
  std::vector<WatchStatus> active;
  std::vector<int> refused;
};
NodeSurvey AskActiveNodes(const std::string& nodesDir);

// gorsmon's line for a node whose socket this user may not open.
std::string RefusedText(const std::string& nodesDir, int node);

// The list as gorsmon prints it: a heading and one line per node; `now` in seconds since
// 1970 gives the idle times.
std::string NodeTable(const std::vector<WatchStatus>& nodes, int64_t now);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string IdleText(int64_t seconds);
