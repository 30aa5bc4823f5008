#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/connection.h"
#include "bridge/visit.h"
#include "bridge/visit_plan.h"

// The bridge's one table: every connection's record (its Visit, and what the loop holds of it
// in the kernel), and the node each door holds: hellos are answered here, from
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
  Connection& Open(uint64_t connection, const std::string& peer, bool dialled, const Now& now);
  // The connection's record while it is there: until the loop has carried out its kClose.
  Connection* find(uint64_t connection);
  Connection& connection(uint64_t connection) { return connections_.at(connection); }
  // The connection is there and its visit goes on.
  bool has(uint64_t connection) const;
  const Visit& visit(uint64_t connection) const { return connections_.at(connection).visit; }
  bool empty() const { return connections_.empty(); }
  // The loop has closed it: the record goes.
  void Erase(uint64_t connection) { connections_.erase(connection); }

  // What the connection's visit said it asks for: the switchboard's part is done here (the
  // nodes), the rest is the loop's (TakeOrders). The connection changed (TakeChanged).
  void Apply(uint64_t connection, std::vector<Order> orders, const Now& now);
  // The visit changed without asking for anything.
  void Changed(uint64_t connection) { changed_.push_back(connection); }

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
  void Stop(const Now& now);

  // What the visits ask of the loop, in order: kHello, kNoCarrier, kStartDoor, kSignalDoor,
  // kCloseLink, kHandBack, kShutDown, kClose (after which its visit is over: the loop closes
  // the connection and erases the record) and kLog.
  std::vector<Order> TakeOrders();
  // The connections whose bytes, wants or deadline may have changed.
  std::vector<uint64_t> TakeChanged();

 private:
  void Take(uint64_t connection, std::vector<Order> orders, std::vector<int>* freed);
  std::vector<uint64_t> Waiting() const;
  void FreeNodesOf(uint64_t connection);
  void TellUnseenEnd(uint64_t connection, const VisitPlan& plan, const NodeLook& look);

  std::map<uint64_t, Connection> connections_;
  std::map<int, uint64_t> nodes_;  // each node in a visit, to its connection
  std::set<int> heldToldFor_;      // nodes logged as held by a door not of this bridge
  std::vector<Order> orders_;
  std::vector<uint64_t> changed_;
};
