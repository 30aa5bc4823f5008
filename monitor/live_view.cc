/*
 * Runs one watching session on a node. It connects, waits up to five seconds for a first screen
 * and then takes over the terminal, so a failure before that is reported on an untouched one. The
 * loop then draws, sleeps until the terminal or the door has something, takes in the door's data
 * and handles the keys.
 */
#include "monitor/live_view.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "monitor/node_connection.h"
#include "monitor/node_list.h"
#include "platform/sysop_terminal.h"

namespace {

constexpr int kFirstScreenLimitMs = 5000;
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

}  // namespace

std::string MonitorLastLine(int node) {
  return " Node " + std::to_string(node) +
         " | F1 +5 min  F2 -5 min  F3 to LORD  F4 hang up | Q or Esc: leave";
}

int WatchNodeLive(const std::string& nodesDir, int node, std::string* message) {
  NodeConnection door;
  // Open leaves errno for the choice of message: EACCES gets the advice on who may watch, other
  // errors the "not active" text.
  if (!door.Open(nodesDir, node)) {
    *message = errno == EACCES ? RefusedText(nodesDir, node)
                               : "gorsmon: node " + std::to_string(node) + " is not active in " +
                                     nodesDir + " (" + std::strerror(errno) + ")\n";
    return 1;
  }
  if (!door.ReceiveUntil([&] { return door.screen().HasScreen(); }, kFirstScreenLimitMs)) {
    *message = "gorsmon: node " + std::to_string(node) + " did not answer\n";
    return 1;
  }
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
  bool left = false;
  bool ended = false;
  while (!left && !ended) {
    terminal.Present(door.screen().video());
    pollfd ready[2] = {{terminal.WaitFd(), POLLIN, 0}, {door.fd(), POLLIN, 0}};
    // An interrupted wait is no failure: the loop goes on and draws again.
    if (poll(ready, 2, -1) < 0 && errno != EINTR) break;
    // Testing for nonzero rather than POLLIN also catches a hang-up or an error, which Receive
    // then turns into the end of the session. It need not wait, since poll has already done so.
    if (ready[1].revents != 0) ended = !door.Receive(0);
    // Several keys may be waiting after one wake-up. Those behind a leaving key are not passed to
    // the door.
    while (!left && terminal.KeyWaiting()) {
      const std::string key = terminal.TakeKey();
      if (LeavesMonitor(key)) left = true;
      if (const uint8_t code = SysopKey(key)) door.SendKey(code);
    }
  }
  // The caller prints the message on this same terminal, so it is given back first. When the sysop
  // leaves, the message stays as the caller passed it.
  terminal.Detach();
  if (ended) {
    *message = door.Broken()
                   ? "gorsmon: node " + std::to_string(node) + " sent what gorsmon cannot read\n"
                   : "gorsmon: the session on node " + std::to_string(node) + " has ended\n";
  }
  return 0;
}
