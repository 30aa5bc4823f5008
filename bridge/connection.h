#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

#include "bridge/door_log.h"
#include "bridge/visit.h"
#include "platform/owned_fd.h"

// What epoll watches a descriptor for.
struct Watched {
  bool added = false;
  uint32_t events = 0;
};

// One relay connection, the one record the bridge keeps of it: its Visit, and what the
// loop holds of it in the kernel (nothing, on the tests' clocked bridge).
struct Connection {
  explicit Connection(Visit v) : visit(std::move(v)) {}

  Visit visit;
  OwnedFd fd;
  OwnedFd link;    // the door's link
  OwnedFd errors;  // the door's standard error
  DoorLog doorLog;
  pid_t door = -1;        // while it runs
  OwnedFd running;        // until its program runs, or is known not to (ReadDoorRun)
  OwnedFd handBack;       // closed to tell the door INFO.<node> is LORD's again
  int dialer = -1;        // the emulator dialled, by its index; -1: it connected to us
  bool relayOpen = true;  // the socket is still read and written
  Watched relay;
  Watched linkWatch;
  Watched errorsWatch;
  Watched runningWatch;
  std::string guardKey;    // whose share it counts against; empty for one we dialled
  bool ownerKnown = true;  // false for one we dialled, until its first bytes
};
