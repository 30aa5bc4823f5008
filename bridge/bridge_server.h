#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge_options.h"

// gorsbridge's one event loop: the listener, the emulators it dials, every relay connection
// and every door's link in one poll. One process holds every visit, so a node already in a visit is
// known at once; each door is a process of its own.
class BridgeServer {
 public:
  BridgeServer(const BridgeOptions& options, const std::string& door, std::ostream& log);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // False, with the reason in *error, when the address cannot be listened on.
  bool Listen(std::string* error);
  int Port() const { return port_; }
  // Looks up every --connect address; false, with the reason in *error, when one has none.
  bool PrepareDials(std::string* error);
  // Serves until SIGTERM, SIGINT or SIGHUP (which the caller has blocked and passes as
  // signalFd); then ends every visit as a lost carrier, waits for the doors and returns.
  void Run(int signalFd);

 private:
  struct VisitState;
  struct Connection;
  using Clock = std::chrono::steady_clock;
  // An emulator whose bridge port listens for the host: dialled until it answers, one visit
  // per connection, dialled again after each.
  struct Dialer {
    std::string name;  // HOST:PORT
    struct Address {
      sockaddr_storage address;
      socklen_t size;
    };
    std::vector<Address> addresses;  // each tried in turn until one answers
    size_t nextAddress = 0;
    int fd = -1;               // a connect under way
    bool connected = false;    // a connection of ours is up
    bool unreachable = false;  // logged, until it answers again
    Clock::time_point next;
    Clock::duration backoff{};
  };

  void Accept();
  void Dial(Dialer& d, Clock::time_point now);
  void OnDialDone(Dialer& d);
  void Dialled(Dialer& d, int fd);
  void DialFailed(Dialer& d, int error);
  // Queues bytes toward the relay; a keep-alive goes out when nothing has for a while.
  void Send(Connection& c, const std::string& bytes);
  void OnRelayReadable(Connection& c);
  void OnLinkReadable(Connection& c);
  // sentAt: when the relay sent the hello, as near as the host can tell.
  void OnHello(Connection& c, const std::string& tail, Clock::time_point sentAt);
  // A hello on a connection whose visit's relay gave up: LORD started the relay again.
  void OnRelayStarted(Connection& c, const std::string& tail, Clock::time_point sentAt);
  // True when the visit holding the node has lost its caller, its door saving to exit.
  bool NodeLettingGo(int node) const;
  // Serves the hellos that waited for this node's last door, now gone.
  void ServeWaitingHellos(int node);
  // Sends the refusal line and logs it (or `logged` in its stead); the connection closes.
  void Refuse(Connection& c, const std::string& line, const std::string& logged = "");
  void EndDoorLink(Connection& c);
  void ReapDoors();
  void Advance(Connection& c, Clock::time_point now);
  void Flush(Connection& c);
  void Close(Connection& c);
  void Log(const Connection& c, const std::string& how);
  void Say(const std::string& line);  // one line of the log

  BridgeOptions options_;
  std::string door_;
  std::ostream& log_;
  int listener_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  std::vector<Dialer> dialers_;
  std::map<int, std::unique_ptr<Connection>> connections_;  // by the relay socket
  std::set<int> nodesInVisit_;
};
