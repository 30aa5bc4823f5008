#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dospath/drive_map.h"
#include "platform/files.h"

// What a hello's command tail and the set-up's files say about a visit.
struct VisitPlan {
  int node = 0;
  std::string player;  // INFO.<node>'s line 6
  bool fossil = false;
  uint16_t port = 0;
  uint8_t irq = 0;                // 0: the port's usual line
  std::string lordDir;            // Linux path, the door's working directory
  std::string nodesDir;           // Linux path of the module's NODES, where doors hold nodes
  std::vector<std::string> args;  // the tail's words, the door's arguments
};

struct PlanResult {
  bool refused = false;
  std::string refusal;  // one line for the caller and the local screen
  VisitPlan plan;
};

// Reads VORNIK.DAT in the tail's module directory, LORD's INFO.<node> and NODE<node>.DAT,
// with DOS paths looked up through `drives`. Writes nothing. A tail without /CP or /N, a
// module directory not on a mapped drive, or files that do not give a caller's port are
// refused.
PlanResult PlanVisit(const std::string& tail, const DriveMap& drives, FileSystem& files);
