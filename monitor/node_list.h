#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/watch_protocol.h"

// Why the NODES folder at `nodesDir` cannot be looked in, or empty. A folder not made yet,
// in a module directory that is there, is none: no door has run there.
std::string NodesDirProblem(const std::string& nodesDir);

// A node a door answers on: what it says about itself, and whether it had room for one
// more watcher (when not, its status may be missing: then only the node is known).
struct ActiveNode {
  WatchStatus status;
  bool watchersFull = false;
};

// What the sockets in the NODES folder answer: the active nodes, and gorsmon's lines for
// the folder or the sockets it did not watch or may not open, and why.
struct NodeSurvey {
  std::vector<ActiveNode> active;
  std::vector<std::string> notWatched;
};
NodeSurvey AskActiveNodes(const std::string& nodesDir);

// gorsmon's line for a node whose socket this user may not open.
std::string RefusedText(const std::string& nodesDir, int node);
// gorsmon's line for a NODES folder, or a node's socket (node >= 0), not the door's.
std::string DistrustText(const std::string& nodesDir, int node, const std::string& why);

// The list as gorsmon prints it: a heading and one line per node; `now` in seconds since
// 1970 gives the idle times.
std::string NodeTable(const std::vector<ActiveNode>& nodes, int64_t now);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string IdleText(int64_t seconds);

// A text from a socket as the terminal may show it, at most `width` characters: printable
// ASCII as it is, every other byte (and the backslash) as a \xNN escape, never cut in two.
std::string ShownText(const std::string& text, size_t width);
