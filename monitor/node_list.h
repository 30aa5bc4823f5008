#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/watch_protocol.h"

// What the door on each node says about itself, for the nodes whose socket answers.
std::vector<WatchStatus> AskActiveNodes(const std::string& nodesDir);

// The list as gorsmon prints it: a heading and one line per node; `now` in seconds since
// 1970 gives the idle times.
std::string NodeTable(const std::vector<WatchStatus>& nodes, int64_t now);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string IdleText(int64_t seconds);
