#pragma once

#include <string>
#include <vector>

#include "dospath/drive_map.h"

// gorsbridge's command line.
struct BridgeOptions {
  int port = -1;  // 0: any free port; -1: no listening
  std::string bind = "127.0.0.1";
  // Emulators listening for the host, dialled and dialled again after every visit.
  struct Dial {
    std::string host;
    int port = 0;
    std::string Text() const;
  };
  std::vector<Dial> connects;
  DriveMap drives;
  std::string door;  // empty: gorswald beside gorsbridge
};

enum class BridgeCommand { kRun, kHelp, kVersion, kBadUsage };

// Reads the arguments after the program name; kBadUsage with the reason in *error.
BridgeCommand ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions* options,
                              std::string* error);

std::string BridgeUsage();
