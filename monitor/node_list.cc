/*
 * Surveys a NODES folder and words the result for the sysop. AskActiveNodes judges the folder
 * once, then opens each listed socket through it, waits for a first answer and files the node as
 * active, as not watched with a reason, or not at all. NodeTable turns the active ones into rows,
 * passing the door's texts through ShownText. The refusal and distrust lines are built here too,
 * so the live view words them the same way.
 */
#include "monitor/node_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "monitor/node_connection.h"
#include "monitor/node_trust.h"
#include "platform/node_sockets.h"

namespace {

// A door answers at its next wait; one busy for longer than this is left out.
constexpr int kAnswerLimitMs = 2000;
constexpr size_t kNameWidth = 20;
constexpr size_t kKindWidth = 7;

// What to do about a refused permission: the door keeps its folder and socket to its user.
constexpr const char* kWhoMay = "; run gorsmon as the door's user or root";

std::string SocketPath(const std::string& nodesDir, int node) {
  return nodesDir + "/" + NodeSocketName(node);
}

}  // namespace

// The module directory is looked at first, so that ENOENT from opendir can only mean that NODES
// itself is not there yet, which is no problem.
std::string NodesDirProblem(const std::string& nodesDir) {
  const std::string moduleDir = ModuleDirOf(nodesDir);
  struct stat info {};
  if (stat(moduleDir.c_str(), &info) != 0) return moduleDir + ": " + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return moduleDir + ": not a directory";
  DIR* dir = opendir(nodesDir.c_str());
  if (dir == nullptr && errno == ENOENT) return "";
  if (dir == nullptr) {
    // errno is saved before the strings are built, because allocating them may change it.
    const int error = errno;
    return nodesDir + ": " + std::strerror(error) + (error == EACCES ? kWhoMay : "");
  }
  closedir(dir);
  return "";
}

NodeSurvey AskActiveNodes(const std::string& nodesDir) {
  NodeSurvey survey;
  const NodesFolder folder(nodesDir);
  if (!folder.problem().empty()) {
    survey.notWatched.push_back(DistrustText(nodesDir, -1, folder.problem()));
    return survey;
  }
  // Nodes are asked one after another, so each silent door can add up to kAnswerLimitMs to the
  // survey.
  for (int node : ListNodeSockets(nodesDir)) {
    NodeConnection connection;
    if (!connection.Open(folder, node)) {
      // A socket nobody answers on (ECONNREFUSED) is what a killed door left.
      if (!connection.distrust().empty())
        survey.notWatched.push_back(DistrustText(nodesDir, node, connection.distrust()));
      else if (errno == EACCES)
        survey.notWatched.push_back(RefusedText(nodesDir, node));
      // Other failures, such as a socket that vanished after the listing, leave the node out
      // without a line.
      continue;
    }
    if (!connection.AwaitFirstScreen(kAnswerLimitMs)) continue;
    const WatchedScreen& answer = connection.screen();
    ActiveNode active;
    active.watchersFull = answer.hangUp() == watch::HangUp::kWatchersFull;
    if (answer.HasStatus()) {
      active.status = answer.status();
    } else if (active.watchersFull) {
      // Without a status the node number is known only from the socket's name; the empty kind then
      // makes NodeTable print the short row.
      active.status.node = static_cast<int16_t>(node);
    } else {
      continue;
    }
    survey.active.push_back(active);
  }
  return survey;
}

std::string RefusedText(const std::string& nodesDir, int node) {
  return "gorsmon: node " + std::to_string(node) + ": " + SocketPath(nodesDir, node) + ": " +
         std::strerror(EACCES) + kWhoMay + "\n";
}

std::string DistrustText(const std::string& nodesDir, int node, const std::string& why) {
  if (node < 0) return "gorsmon: " + nodesDir + ": not watched: " + why + "\n";
  return "gorsmon: node " + std::to_string(node) + ": " + SocketPath(nodesDir, node) +
         ": skipped: " + why + "\n";
}

// Each byte becomes one whole piece of one or four characters, and the first piece that does not
// fit ends the text: at width 5, "ab" followed by byte 0x1B gives "ab", since 2 + 4 is over 5.
std::string ShownText(const std::string& text, size_t width) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    char piece[8] = {c, '\0'};
    // The backslash is escaped as \x5C, so a literal "\x1B" in the text cannot pass for an escaped
    // byte.
    if (byte < 0x20 || byte >= 0x7F || c == '\\')
      std::snprintf(piece, sizeof piece, "\\x%02X", static_cast<unsigned>(byte));
    if (shown.size() + std::strlen(piece) > width) break;
    shown += piece;
  }
  return shown;
}

std::string IdleText(int64_t seconds) {
  // An idle start later than `now` shows as 0:00.
  if (seconds < 0) seconds = 0;
  char text[32];
  if (seconds < 3600) {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
  } else {
    // 3725 seconds give 1:02:05.
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  }
  return text;
}

std::string NodeTable(const std::vector<ActiveNode>& nodes, int64_t now) {
  std::string table = "Node  Player                Minutes left  Session  Idle\n";
  for (const ActiveNode& node : nodes) {
    const WatchStatus& status = node.status;
    char line[160];
    if (status.kind.empty() && node.watchersFull) {  // the door had not said who is on it yet
      std::snprintf(line, sizeof line, "%4d  watchers full\n", status.node);
    } else {
      // The widths in the format only pad; ShownText does the cutting, which keeps the columns
      // aligned and the row within `line`.
      std::snprintf(
          line, sizeof line, "%4d  %-*s  %12d  %-*s  %s%s\n", status.node,
          static_cast<int>(kNameWidth), ShownText(status.name, kNameWidth).c_str(), status.timeLeft,
          static_cast<int>(kKindWidth), ShownText(status.kind, kKindWidth).c_str(),
          IdleText(now - status.idleSince).c_str(), node.watchersFull ? "  watchers full" : "");
    }
    table += line;
  }
  return table;
}
