#pragma once

#include <netinet/in.h>

// TCP on 127.0.0.1 for the tests: a board's telnet, the bridge and DOSBox's nullmodem
// ports all speak it there.
sockaddr_in Loopback(int port);

// A listening socket (close-on-exec, address reuse) on `port`, or one the system chooses
// when it is 0; that port in *chosen. -1 when it cannot listen.
int ListenOnLoopback(int port, int backlog, int* chosen);

// A connection to `port` with Nagle's algorithm off, tried every 50 ms until one is made
// or `seconds` pass (0: one try). -1 when none was made.
int ConnectToLoopback(int port, double seconds = 0);

// A port nothing listens on now.
int FreeLoopbackPort();
