#pragma once

#include <netinet/in.h>

// TCP on 127.0.0.1 for the tests: a board's telnet, the bridge and DOSBox's nullmodem
// ports all speak it there.
sockaddr_in Loopback(int port);

// A socket (close-on-exec, address reuse) bound to `port`, or to one the system chooses when
// it is 0; that port in *chosen. -1 when it cannot be bound. Until it listens, connections
// to it are refused, and its port is its own.
int BindLoopback(int port, int* chosen);

// The same, listening.
int ListenOnLoopback(int port, int backlog, int* chosen);

// A connection to `port` with Nagle's algorithm off, tried every 50 ms until one is made
// or `seconds` pass (0: one try). -1 when none was made.
int ConnectToLoopback(int port, double seconds = 0);

// A port for a program that must be told a number (DOSBox's nullmodem ports): outside the
// kernel's range of ephemeral ports, so that no connection takes it for its own end, and held
// by a lock file under /tmp for this object's life, so that tests running at the same time,
// in this clone or another, never pick the same one. Nothing listens on it when it is given.
class ReservedPort {
 public:
  ReservedPort();
  ~ReservedPort();
  ReservedPort(const ReservedPort&) = delete;
  ReservedPort& operator=(const ReservedPort&) = delete;
  int port() const { return port_; }

 private:
  int lock_ = -1;
  int port_ = 0;
};
