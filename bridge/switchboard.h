#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/visit.h"
#include "bridge/visit_plan.h"

// Every connection's Visit, and the node each door holds: hellos are answered here, from
// what the loop found for them (the plan, the node's lock) and the nodes in use. The loop
// hands it what came from the kernel, by connection, and carries out the orders it gives
// back, all of them: it calls nothing of the loop, and opens nothing.
class Switchboard {
 public:
  // What the loop found of a node no visit here holds.
  struct NodeLook {
    bool lockHeld = false;              // a door this bridge did not start holds its lock
    std::optional<std::string> record;  // an earlier bridge's visit whose end it did not see
  };

  // A connection came up. Those the emulators made are bounded by each user's share
  // (PeerGuard), not here: each waits for its relay's hellos as long as it stays up.
  void Open(uint64_t connection, const std::string& peer, bool dialled, const Now& now);
  bool has(uint64_t connection) const { return visits_.count(connection) > 0; }
  const Visit& visit(uint64_t connection) const { return visits_.at(connection); }
  bool empty() const { return visits_.empty(); }

  // `arrived`: when the last of the bytes reached the host (Visit::FromRelay).
  void FromRelay(uint64_t connection, std::string_view bytes, const Now& now,
                 BridgeClock::time_point arrived);
  void RelayGone(uint64_t connection, const Now& now);
  void RelayTook(uint64_t connection, size_t count, const Now& now);
  void FromDoor(uint64_t connection, std::string_view bytes, const Now& now);
  void DoorTook(uint64_t connection, size_t count);
  void DoorRefused(uint64_t connection);
  void LinkClosed(uint64_t connection);
  // The loop's answers to kHello (Answer), kNoCarrier (NoCarrier, `planned` from its tail)
  // and kStartDoor (DoorStarting: "" when the process is made, else why not). A connection
  // gone meanwhile is let be.
  void Answer(uint64_t connection, const Order& hello, const PlanResult& planned,
              const NodeLook& look, const Now& now);
  bool NodeTaken(int node) const { return nodes_.count(node) > 0; }
  void NoCarrier(uint64_t connection, const Order& told, const PlanResult& planned, const Now& now);
  void DoorStarting(uint64_t connection, const std::string& error, const Now& now);
  // The program of a door started runs ("") or could not be run (why): the hello is then
  // answered. Until then the node is the visit's and its relay waits for the answer.
  void DoorRan(uint64_t connection, const std::string& error, const Now& now);
  void DoorExited(uint64_t connection, int status, const Now& now);
  // The door's own word on how its visit ended (DoorLog::Ending).
  void DoorTold(uint64_t connection, const std::string& ending);
  void Tick(uint64_t connection, const Now& now);
  void Stop(const Now& now);

  // What the visits ask of the loop, in order: kHello, kNoCarrier, kStartDoor, kSignalDoor,
  // kCloseLink, kHandBack, kShutDown, kClose (after which the connection is gone from here)
  // and kLog.
  std::vector<Order> TakeOrders();
  // The connections whose bytes, wants or deadline may have changed.
  std::vector<uint64_t> TakeChanged();

 private:
  void Apply(uint64_t connection, std::vector<Order> orders, const Now& now);
  void ServeWaiting(int node, const Now& now);
  void FreeNodesOf(uint64_t connection);
  void TellUnseenEnd(uint64_t connection, const VisitPlan& plan, const NodeLook& look);

  std::map<uint64_t, Visit> visits_;
  std::map<int, uint64_t> nodes_;  // each node in a visit, to its connection
  std::set<int> heldToldFor_;      // nodes logged as held by a door not of this bridge
  std::vector<Order> orders_;
  std::vector<uint64_t> changed_;
};
