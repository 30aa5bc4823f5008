#pragma once

#include <string>
#include <vector>

#include "platform/drive_map.h"

// gorsbridge's command line.
struct BridgeOptions {
  int port = -1;  // 0: any free port
  std::string bind = "127.0.0.1";
  DriveMap drives;
  std::string door;  // empty: gorswald beside gorsbridge
};

enum class BridgeCommand { kRun, kHelp, kVersion, kBadUsage };

// Reads the arguments after the program name; kBadUsage with the reason in *error.
BridgeCommand ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions* options,
                              std::string* error);

std::string BridgeUsage();
