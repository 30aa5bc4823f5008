#include "monitor/live_view.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "monitor/node_connection.h"
#include "monitor/node_list.h"
#include "monitor/node_trust.h"
#include "platform/sysop_terminal.h"
#include "platform/watch_server.h"

namespace {

constexpr int kFirstScreenLimitMs = 5000;
// How long the last line tells of a reconnection before it shows the keys again.
constexpr int kNoticeMs = 10000;
// A door that hangs up again this soon after a reconnection is not tried a third time.
constexpr int kReconnectGapMs = 2000;
constexpr char kEscape = 27;
constexpr char kCtrlC = 3;

bool LeavesMonitor(const std::string& key) {
  return key == "q" || key == "Q" || key == std::string(1, kEscape) ||
         key == std::string(1, kCtrlC);
}

// F1-F4 as the sysop's terminal gives them, or 0.
uint8_t SysopKey(const std::string& key) {
  // A function key comes as two bytes, a zero and then its scan code; a plain key such as "q"
  // fails this test and gives 0.
  if (key.size() != 2 || key[0] != '\0') return 0;
  const auto code = static_cast<uint8_t>(key[1]);
  return code >= watch::kFirstKey && code <= watch::kLastKey ? code : 0;
}

std::string NodeName(int node) { return "node " + std::to_string(node); }

enum class Connection { kWatching, kNotActive, kRefused };

// Connects and takes the first screen; otherwise the sysop's message says why not.
Connection Connect(NodeConnection& door, const std::string& nodesDir, int node,
                   std::string* message) {
  const NodesFolder folder(nodesDir);
  if (!folder.problem().empty()) {
    *message = DistrustText(nodesDir, -1, folder.problem());
    return Connection::kRefused;
  }
  if (!door.Open(folder, node)) {
    if (!door.distrust().empty()) {
      *message = DistrustText(nodesDir, node, door.distrust());
      return Connection::kRefused;
    }
    if (errno == EACCES) {
      *message = RefusedText(nodesDir, node);
      return Connection::kRefused;
    }
    *message = "gorsmon: " + NodeName(node) + " is not active in " + nodesDir + " (" +
               std::strerror(errno) + ")\n";
    return Connection::kNotActive;
  }
  const bool answered = door.AwaitFirstScreen(kFirstScreenLimitMs);
  if (door.screen().hangUp() == watch::HangUp::kWatchersFull) {
    *message = "gorsmon: " + NodeName(node) +
               ": watchers full: " + std::to_string(WatchServer::kWatcherLimit) +
               " monitors watch it; try again when one leaves\n";
    return Connection::kRefused;
  }
  if (!answered || !door.screen().HasScreen()) {
    *message = "gorsmon: " + NodeName(node) +
               (door.Broken() ? " sent what gorsmon cannot read\n" : " did not answer\n");
    return Connection::kRefused;
  }
  return Connection::kWatching;
}

std::string ReconnectedLine(int node, watch::HangUp why) {
  return " Node " + std::to_string(node) +
         (why == watch::HangUp::kFellBehind ? " | this monitor fell behind"
                                            : " | the door hung up on this monitor") +
         "; reconnected: the session goes on";
}

// Shows the door's screens and passes the keys until the sysop leaves (true) or the
// connection is over (false). A notice on the last line gives way to the keys in time.
bool Follow(SysopTerminal& terminal, NodeConnection& door, int node, int64_t* noticeEnd) {
  for (;;) {
    terminal.Present(door.screen().video());
    int timeout = -1;
    if (*noticeEnd > 0) {
      const int64_t left = *noticeEnd - MonotonicMilliseconds();
      if (left <= 0) {
        *noticeEnd = 0;
        terminal.ShowLastLine(MonitorLastLine(node));
      } else {
        timeout = static_cast<int>(left);
      }
    }
    pollfd ready[2] = {{terminal.WaitFd(), POLLIN, 0}, {door.fd(), POLLIN, 0}};
    if (poll(ready, 2, timeout) < 0 && errno != EINTR) return true;
    if (ready[1].revents != 0 && !door.Receive(0)) return false;
    while (terminal.KeyWaiting()) {
      const std::string key = terminal.TakeKey();
      if (LeavesMonitor(key)) return true;
      if (const uint8_t code = SysopKey(key)) door.SendKey(code);
    }
  }
}

}  // namespace

std::string MonitorLastLine(int node) {
  return " Node " + std::to_string(node) +
         " | F1 +5 min  F2 -5 min  F3 to LORD  F4 hang up | Q or Esc: leave";
}

int WatchNodeLive(const std::string& nodesDir, int node, std::string* message) {
  NodeConnection door;
  if (Connect(door, nodesDir, node, message) != Connection::kWatching) return 1;
  if (!SysopTerminal::Usable()) {
    *message = "gorsmon: showing a node needs a terminal\n";
    return 1;
  }
  SysopTerminal terminal;
  if (!terminal.Attach()) {
    *message = "gorsmon: this terminal cannot be driven\n";
    return 1;
  }
  terminal.ShowLastLine(MonitorLastLine(node));
  int code = 0;
  int64_t noticeEnd = 0;
  int64_t lastReconnect = -kReconnectGapMs;
  // A door hangs up on a monitor that fell behind (stopped, or too slow) while its session
  // goes on; the session is over only when the node no longer answers.
  while (!Follow(terminal, door, node, &noticeEnd)) {
    if (door.Broken()) {
      *message = "gorsmon: " + NodeName(node) + " sent what gorsmon cannot read\n";
      break;
    }
    const watch::HangUp why = door.screen().hangUp();
    const std::string fellBehind = why == watch::HangUp::kFellBehind
                                       ? "gorsmon: this monitor fell behind on " + NodeName(node) +
                                             ", and the door hung up on it\n"
                                       : "";
    if (MonotonicMilliseconds() - lastReconnect < kReconnectGapMs) {
      *message = fellBehind + "gorsmon: the door on " + NodeName(node) +
                 " hung up on this monitor again at once\n";
      code = 1;
      break;
    }
    std::string again;
    const Connection reconnected = Connect(door, nodesDir, node, &again);
    if (reconnected == Connection::kWatching) {
      lastReconnect = MonotonicMilliseconds();
      noticeEnd = lastReconnect + kNoticeMs;
      terminal.ShowLastLine(ReconnectedLine(node, why));
      continue;
    }
    if (reconnected == Connection::kNotActive) {
      *message = fellBehind + "gorsmon: the session on " + NodeName(node) + " has ended\n";
    } else {
      *message = fellBehind + again;
      code = 1;
    }
    break;
  }
  terminal.Detach();
  return code;
}
