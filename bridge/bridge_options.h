#pragma once

#include <set>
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
    std::string what = "the emulator";  // as the log names it while waiting for it
    std::string Text() const;
  };
  std::vector<Dial> connects;
  DriveMap drives;
  std::string door;  // empty: gorswald beside gorsbridge
  // What the DOSBox configurations (--dosbox) told and warn of, a line each for the log.
  std::vector<std::string> notices;
  // Who may connect besides the bridge's own user: users of this host by name, and other
  // hosts by numeric address (trusting everyone there).
  std::set<std::string> allowUsers;
  std::set<std::string> allowRemotes;
  // --check: the command tail to try, as LORD would run the module with it.
  std::vector<std::string> checkTail;
};

enum class BridgeCommand { kRun, kCheck, kHelp, kVersion, kBadUsage };

// Reads the arguments after the program name; kBadUsage with the reason in *error. A
// --dosbox FILE is read at once: its drives join the map and its bridge line gives the port
// to listen on or the emulator to dial.
BridgeCommand ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions* options,
                              std::string* error);

std::string BridgeUsage();
