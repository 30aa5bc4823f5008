#pragma once

#include <string>
#include <vector>

// gorsmon [--dir MODULE_DIR] [NODE], --help, --version.
struct MonitorArgs {
  bool help = false;
  bool version = false;
  std::string moduleDir = ".";
  int node = -1;      // -1: list the active nodes
  std::string error;  // what is wrong with the arguments; empty when they are good
};

MonitorArgs ParseMonitorArgs(const std::vector<std::string>& args);
std::string MonitorUsage();
