#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "bridge/bridge_options.h"

// gorsbridge's one event loop: the listener, every relay connection and every door's link
// in one poll. One process holds every visit, so a node already in a visit is known at once;
// each door is a process of its own.
class BridgeServer {
 public:
  BridgeServer(const BridgeOptions& options, const std::string& door, std::ostream& log);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // False, with the reason in *error, when the address cannot be listened on.
  bool Listen(std::string* error);
  int Port() const { return port_; }
  // Serves until SIGTERM, SIGINT or SIGHUP (which the caller has blocked and passes as
  // signalFd); then ends every visit as a lost carrier, waits for the doors and returns.
  void Run(int signalFd);

 private:
  struct Connection;
  using Clock = std::chrono::steady_clock;

  void Accept();
  void OnRelayReadable(Connection& c);
  void OnLinkReadable(Connection& c);
  void OnHello(Connection& c, const std::string& tail);
  // Sends the refusal line and logs it (or `logged` in its stead); the connection closes.
  void Refuse(Connection& c, const std::string& line, const std::string& logged = "");
  void EndDoorLink(Connection& c);
  void ReapDoors();
  void Advance(Connection& c, Clock::time_point now);
  void Flush(Connection& c);
  void Close(Connection& c);
  void Log(const Connection& c, const std::string& how);

  BridgeOptions options_;
  std::string door_;
  std::ostream& log_;
  int listener_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  std::map<int, std::unique_ptr<Connection>> connections_;  // by the relay socket
  std::set<int> nodesInVisit_;
};
