#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "bridge/bridge_clock.h"

// Who may reach the bridge: on this host the users it allows (its own, and those given with
// --allow-user), from other hosts only the addresses given with --allow-remote. A refusal is
// logged at most once a minute for each user or address, so a flood writes no flood of lines.
// Connections of allowed peers are counted per user: none may hold more than its share.
class PeerGuard {
 public:
  // The most one user or address holds at once: above the 99 nodes a board can have, each
  // of whose emulators keeps a connection while it runs. One user's count is no other's.
  static constexpr size_t kShare = 128;

  PeerGuard(std::set<uid_t> users, std::set<std::string> remotes);

  struct Verdict {
    bool admitted = false;
    std::string key;  // whose connection it is, to Release it by
    std::string log;  // a line for the log, or empty
  };
  // A connection from `peer` (its numeric address) owned by `owner` when the kernel knows
  // the socket at its other end, that is when it is a local one.
  Verdict Admit(std::optional<uid_t> owner, const std::string& peer, BridgeClock::time_point now);
  // For a connection the bridge made itself: the listener it reached must be an allowed
  // peer's; nothing is counted. Empty when it is, else why not.
  std::string Reached(std::optional<uid_t> owner, const std::string& peer) const;
  void Release(const std::string& key);

  // The users named, by their numbers: false, with the name in *error, for one unknown.
  static bool UsersByName(const std::set<std::string>& names, std::set<uid_t>* users,
                          std::string* error);

 private:
  Verdict Refuse(const std::string& who, const std::string& why, BridgeClock::time_point now);

  std::set<uid_t> users_;
  std::set<std::string> remotes_;
  std::map<std::string, size_t> held_;
  std::map<std::string, BridgeClock::time_point> lastTold_;
};

// The numeric address of a socket address, without the port; IPv4-mapped IPv6 as IPv4.
std::string PeerAddress(const sockaddr_storage& address);
