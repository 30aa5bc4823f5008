// gorsmon: the sysop's monitor of the nodes where Gorsewald runs.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/gorsmon_args.h"
#include "monitor/live_view.h"
#include "monitor/node_list.h"
#include "platform/node_sockets.h"

int main(int argc, char** argv) {
  const MonitorArgs args = ParseMonitorArgs(std::vector<std::string>(argv + 1, argv + argc));
  if (!args.error.empty()) {
    std::cerr << "gorsmon: " << args.error << "\n" << MonitorUsage();
    return 2;
  }
  if (args.help) {
    std::cout << MonitorUsage();
    return 0;
  }
  if (args.version) {
    std::cout << "gorsmon " GORS_VERSION "\n";
    return 0;
  }
  const std::string nodesDir = NodesDirPath(args.moduleDir);
  if (args.node >= 0) {
    std::string message;
    const int code = WatchNodeLive(nodesDir, args.node, &message);
    (code == 0 ? std::cout : std::cerr) << message;
    return code;
  }
  const std::vector<WatchStatus> nodes = AskActiveNodes(nodesDir);
  if (nodes.empty()) {
    std::cout << "No node is active in " << nodesDir << "\n";
    return 0;
  }
  std::cout << NodeTable(nodes, static_cast<int64_t>(std::time(nullptr)));
  return 0;
}
