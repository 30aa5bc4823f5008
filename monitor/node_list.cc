/*
 * Finds out which nodes are running by asking each socket in the NODES folder, and formats the
 * answers. AskActiveNodes connects to the nodes one after another and waits for a status from
 * each, sorting them into active and refused; a node that is silent or unreachable for another
 * reason appears in neither list. The text helpers work on what it returns.
 */
#include "monitor/node_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "monitor/node_connection.h"
#include "platform/node_sockets.h"

namespace {

// A door answers at its next wait; one busy for longer than this is left out.
constexpr int kAnswerLimitMs = 2000;
constexpr size_t kNameWidth = 20;

// What to do about a refused permission: the door keeps its folder and socket to its user.
constexpr const char* kWhoMay = "; run gorsmon as the door's user or root";

std::string SocketPath(const std::string& nodesDir, int node) {
  return nodesDir + "/" + NodeSocketName(node);
}

}  // namespace

std::string NodesDirProblem(const std::string& nodesDir) {
  const size_t slash = nodesDir.find_last_of('/');
  // "mods/NODES" gives "mods", and a bare "NODES" gives the current directory.
  const std::string moduleDir = slash == std::string::npos ? "." : nodesDir.substr(0, slash);
  struct stat info {};
  if (stat(moduleDir.c_str(), &info) != 0) return moduleDir + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return moduleDir + ": not a directory";
  DIR* dir = opendir(nodesDir.c_str());
  // ENOENT can mean just the missing folder here, because the module directory was found above.
  if (dir == nullptr && errno == ENOENT) return "";
  if (dir == nullptr) {
    // Kept in a local because building the message may change errno before the comparison with
    // EACCES.
    const int error = errno;
    return nodesDir + ": " + std::strerror(error) + (error == EACCES ? kWhoMay : "");
  }
  closedir(dir);
  return "";
}

NodeSurvey AskActiveNodes(const std::string& nodesDir) {
  NodeSurvey survey;
  for (int node : ListNodeSockets(nodesDir)) {
    NodeConnection connection;
    if (!connection.Open(nodesDir, node)) {
      // A socket nobody answers on (ECONNREFUSED) is what a killed door left.
      if (errno == EACCES) survey.refused.push_back(node);
      continue;
    }
    // The waits add up: three connected but silent nodes hold the list back for six seconds.
    if (connection.ReceiveUntil([&] { return connection.screen().HasStatus(); }, kAnswerLimitMs))
      survey.active.push_back(connection.screen().status());
  }
  return survey;
}

std::string RefusedText(const std::string& nodesDir, int node) {
  // Names EACCES itself rather than reading errno, which may have changed by the time the refusals
  // are printed after the survey.
  return "gorsmon: node " + std::to_string(node) + ": " + SocketPath(nodesDir, node) + ": " +
         std::strerror(EACCES) + kWhoMay + "\n";
}

std::string IdleText(int64_t seconds) {
  // The span is negative when idleSince lies after now, as when the system clock was set back; it
  // shows as 0:00.
  if (seconds < 0) seconds = 0;
  char text[32];
  // 75 seconds give "1:15" and 3675 give "1:01:15"; minutes are padded to two digits when hours
  // stand before them.
  if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::string NodeTable(const std::vector<WatchStatus>& nodes, int64_t now) {
  std::string table = "Node  Player                Minutes left  Session  Idle\n";
  for (const WatchStatus& node : nodes) {
    char line[160];
    // The name is cut to the column width as well as padded to it, so a long one cannot push the
    // later columns aside. The temporary strings behind the c_str() calls live until snprintf
    // returns.
    std::snprintf(line, sizeof line, "%4d  %-*s  %12d  %-7s  %s\n", node.node,
                  static_cast<int>(kNameWidth), node.name.substr(0, kNameWidth).c_str(),
                  node.timeLeft, node.kind.c_str(), IdleText(now - node.idleSince).c_str());
    table += line;
  }
  return table;
}
