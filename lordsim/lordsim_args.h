#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lordsim/caller_visit.h"

// What lordsim was asked to do.
struct LordsimRequest {
  enum class Kind { kSetup, kRun, kListen };
  Kind kind = Kind::kSetup;
  std::string root;    // setup: where LORD/ and GORSWALD/ are made
  VisitOptions visit;  // run and listen
  int port = 0;        // listen: 0 lets the system choose
  bool once = false;   // listen: serve one caller, then end
};

// The arguments after the program name; nothing, with the reason in `error`, when they are
// not understood.
std::optional<LordsimRequest> ParseLordsimArgs(const std::vector<std::string>& args,
                                               std::string* error);

std::string LordsimUsage();
