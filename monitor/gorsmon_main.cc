// gorsmon: the sysop's monitor of the nodes where Gorsewald runs.
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "monitor/gorsmon_args.h"
#include "monitor/live_view.h"
#include "monitor/node_list.h"
#include "platform/node_sockets.h"

// Ends with 2 for bad arguments and 1 for a problem with the nodes directory; watching a single
// node hands on the code of WatchNodeLive.
int main(int argc, char** argv) {
  const MonitorArgs args = ParseMonitorArgs(std::vector<std::string>(argv + 1, argv + argc));
  // Tested first, so a wrong argument wins over --help and --version.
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
  if (const std::string problem = NodesDirProblem(nodesDir); !problem.empty()) {
    std::cerr << "gorsmon: " << problem << "\n";
    return 1;
  }
  if (args.node >= 0) {
    std::string message;
    const int code = WatchNodeLive(nodesDir, args.node, &message);
    (code == 0 ? std::cout : std::cerr) << message;
    return code;
  }
  const NodeSurvey nodes = AskActiveNodes(nodesDir);
  // Finding no node at all is a normal answer and ends with 0.
  if (nodes.active.empty() && nodes.notWatched.empty()) {
    std::cout << "No node is active in " << nodesDir << "\n";
    return 0;
  }
  if (!nodes.active.empty())
    std::cout << NodeTable(nodes.active, static_cast<int64_t>(std::time(nullptr))) << std::flush;
  for (const std::string& line : nodes.notWatched) std::cerr << line;
  // The code can be 1 even after a table was printed: one entry in notWatched is enough.
  return nodes.notWatched.empty() ? 0 : 1;
}
