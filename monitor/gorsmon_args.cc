/*
 * Turns the command line into a MonitorArgs, reading from left to right and stopping at the first
 * error. Values parsed before an error stay set, so a caller has to look at the error text before
 * using the rest.
 */
#include "monitor/gorsmon_args.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr int kHighestNode = 999;

bool NodeNumber(const std::string& text, int* node) {
  // Three digits at most keep stoi from overflowing, and digits alone rule out a sign. "007" is
  // accepted as 7.
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  *node = std::stoi(text);
  return *node <= kHighestNode;
}

}  // namespace

MonitorArgs ParseMonitorArgs(const std::vector<std::string>& args) {
  MonitorArgs parsed;
  bool nodeSeen = false;
  for (size_t i = 0; i < args.size() && parsed.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      parsed.help = true;
    } else if (arg == "--version") {
      parsed.version = true;
    } else if (arg == "--dir" || arg == "-d") {
      if (i + 1 == args.size()) {
        parsed.error = arg + " needs a directory";
      } else {
        // The next argument is consumed whatever it looks like, so "--dir -h" names a directory
        // called "-h" and does not ask for help.
        parsed.moduleDir = args[++i];
      }
    } else if (arg.rfind("--dir=", 0) == 0) {
      parsed.moduleDir = arg.substr(6);
    } else if (!arg.empty() && arg[0] == '-') {
      parsed.error = "unknown option " + arg;
    } else if (nodeSeen) {
      parsed.error = "one node at a time";
    } else if (!NodeNumber(arg, &parsed.node)) {
      parsed.error = "not a node number: " + arg;
    } else {
      nodeSeen = true;
    }
  }
  // Tested after the loop because both "--dir=" and --dir with an empty argument can leave the
  // directory empty; the default "." passes.
  if (parsed.error.empty() && parsed.moduleDir.empty()) parsed.error = "an empty directory";
  return parsed;
}

std::string MonitorUsage() {
  return "usage: gorsmon [--dir MODULE_DIR] [NODE]\n"
         "  Without NODE: lists the nodes where Gorsewald runs now.\n"
         "  With NODE: shows that node's screen live and passes F1-F4 to the door\n"
         "  (F1 five more minutes, F2 five fewer, F3 back to LORD, F4 hang up);\n"
         "  Q or Esc leaves the monitor and changes nothing.\n"
         "  --dir MODULE_DIR  the module's directory (default: the current one)\n"
         "  --help, --version\n";
}
