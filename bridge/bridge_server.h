#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bridge/bridge_log.h"
#include "bridge/bridge_options.h"
#include "bridge/connection.h"
#include "bridge/dialer.h"
#include "bridge/door_log.h"
#include "bridge/peer_guard.h"
#include "bridge/switchboard.h"
#include "bridge/timer_queue.h"
#include "platform/files.h"
#include "platform/owned_fd.h"

// gorsbridge's event loop. It moves bytes and the time between the kernel (the listener, the
// emulators it dials, every relay connection and every door's link in one epoll set, one
// queue of timers) and the switchboard's visits and the dialers, and does what they ask.
// Each wake-up does work for what is ready or due only. One process holds every visit, so a
// node already in a visit is known at once; each door is a process of its own.
class BridgeServer {
 public:
  // files: what each hello's set-up is read through.
  // `users`: who besides the bridge's own user may connect (by number).
  BridgeServer(const BridgeOptions& options, const std::set<uid_t>& users, const std::string& door,
               FileSystem& files, BridgeLog& log);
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
  enum Role : uint64_t {
    kListener,
    kSignals,
    kTimer,
    kDialling,
    kRelay,
    kLink,
    kErrors,
    kDoorRunning
  };

  void Watch(int fd, Role role, uint64_t id, Watched* watched, uint32_t wanted);
  // Sets the timer descriptor to the queue's earliest time when that has changed.
  void ArmTimer();
  void Unwatch(int fd, Watched* watched);
  // Unwatches and closes *fd; nothing when it is closed already.
  void CloseWatched(OwnedFd* fd, Watched* watched);
  void OnReady(uint64_t key, uint32_t events, int signalFd, const Now& now);
  // The connection is open and its visit goes on (its close may be an order not yet carried).
  bool Serving(uint64_t id) const;
  void Accept(const Now& now);
  void AddConnection(uint64_t id, OwnedFd fd, int dialer);
  void OnSignals(int signalFd, const Now& now);
  void Reap(const Now& now);
  // What the door wrote on its standard error, into the log; false once it has all come.
  bool ReadErrors(uint64_t id);
  void CloseErrors(uint64_t id);
  void StopServing(const Now& now);
  void DialWhenDue(size_t dialer, const Now& now);
  void OnDialDone(size_t dialer, const Now& now);
  void Dialled(size_t dialer, OwnedFd fd, const Now& now);
  void DialRefused(size_t dialer, const std::string& why, const Now& now);
  void DialFailed(size_t dialer, int error, const Now& now);
  std::string StartDoorFor(uint64_t id, const VisitPlan& plan);
  // Tells the switchboard whether the door's program runs, once that is known: true when it
  // runs (or ran), false when it could not be run or it is not known yet.
  bool TakeDoorRun(uint64_t id, const Now& now);
  void ReadRelay(uint64_t id, const Now& now);
  // One send of what the visit holds for the relay: what it took changes the visit, which
  // CarryOut brings here again.
  void FlushRelay(uint64_t id, const Now& now);
  void RelayGone(uint64_t id, const Now& now);
  // Reads the door's link once, or with `all` until it has nothing more.
  void ReadLink(uint64_t id, bool all, const Now& now);
  // Writes what the visit holds for the door: true when that changed the visit.
  bool WriteDoor(uint64_t id);
  void CloseLink(uint64_t id);
  void CloseHandBack(uint64_t id);
  // Carries out the switchboard's orders and brings the changed connections up to date,
  // until neither is left.
  void CarryOut(const Now& now);
  void Carry(const Order& order, const Now& now);
  void Answer(const Order& hello, const Now& now);
  // Sends and writes what the visit holds for the relay and the door, then watches and
  // times the connection as the visit now wants.
  void MoveBytes(uint64_t id, const Now& now);
  void Rewatch(uint64_t id);
  void CloseConnection(uint64_t id, bool greeted, const Now& now);
  void Say(const std::string& line);  // one line of the log

  BridgeOptions options_;
  std::string door_;
  FileSystem& files_;
  BridgeLog& log_;
  PeerGuard guard_;
  Switchboard switchboard_;
  TimerQueue timers_;
  OwnedFd epoll_;
  // The queue's earliest time wakes epoll through a timer descriptor, set again only when
  // that time changes: a timeout on every wait would arm and cancel a kernel timer on each
  // of the two sleeps a key costs.
  OwnedFd timer_;
  BridgeClock::time_point timerSetFor_ = BridgeClock::time_point::max();
  OwnedFd listener_;
  int port_ = 0;
  bool stopping_ = false;
  std::vector<Dialer> dialers_;
  std::vector<OwnedFd> dialling_;    // by dialer: the socket of a connect under way, if any
  std::map<pid_t, uint64_t> doors_;  // each running door, to its connection
  uint64_t nextId_ = 1;
  char buffer_[16384];
};
