#include "bridge/switchboard.h"

#include <algorithm>

#include "platform/node_lock.h"

namespace {

constexpr auto kLockLook = std::chrono::milliseconds(250);

}  // namespace

Connection& Switchboard::Open(uint64_t connection, const std::string& peer, bool dialled,
                              const Now& now) {
  changed_.push_back(connection);
  return connections_.emplace(connection, Connection(Visit(peer, dialled, now))).first->second;
}

Connection* Switchboard::find(uint64_t connection) {
  auto found = connections_.find(connection);
  return found == connections_.end() ? nullptr : &found->second;
}

bool Switchboard::has(uint64_t connection) const {
  auto found = connections_.find(connection);
  return found != connections_.end() && !found->second.visit.closed();
}

void Switchboard::DoorRan(uint64_t connection, const std::string& error, const Now& now) {
  Visit& visit = connections_.at(connection).visit;
  if (error.empty()) return Apply(connection, visit.DoorStarted(now), now);
  FreeNodesOf(connection);
  Apply(connection, visit.DoorFailed(error, now), now);
}

void Switchboard::Stop(const Now& now) {
  std::vector<uint64_t> connections;
  for (const auto& [connection, record] : connections_) {
    if (!record.visit.closed()) connections.push_back(connection);
  }
  for (uint64_t connection : connections) {
    if (has(connection)) Apply(connection, connections_.at(connection).visit.Stop(now), now);
  }
}

std::vector<Order> Switchboard::TakeOrders() {
  std::vector<Order> taken;
  taken.swap(orders_);
  return taken;
}

std::vector<uint64_t> Switchboard::TakeChanged() {
  std::vector<uint64_t> taken;
  taken.swap(changed_);
  // Apply adds an entry at each call, so repeats are dropped here. A connection closed meanwhile
  // can still be listed: ask has() before visit().
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  return taken;
}

// Carries out what is the switchboard's, in order, and passes the rest on to the loop. A node
// set free serves the hellos that waited for it, each in turn rather than inside another's.
void Switchboard::Apply(uint64_t connection, std::vector<Order> orders, const Now& now) {
  std::vector<int> freed;
  Take(connection, std::move(orders), &freed);
  for (size_t next = 0; next < freed.size(); ++next) {
    if (nodes_.count(freed[next])) continue;
    for (uint64_t waiting : Waiting()) {
      Visit& visit = connections_.at(waiting).visit;
      if (visit.waiting()) Take(waiting, visit.RetryHello(now), &freed);
    }
  }
}

// One connection's orders: the nodes they set free go to `freed`, the rest to the loop.
void Switchboard::Take(uint64_t connection, std::vector<Order> orders, std::vector<int>* freed) {
  changed_.push_back(connection);
  for (Order& order : orders) {
    order.connection = connection;
    switch (order.kind) {
      case Order::Kind::kNodeFree:
        nodes_.erase(order.number);
        if (order.number > 0) freed->push_back(order.number);
        break;
      case Order::Kind::kClose:
        // A door whose program had not run yet when its relay went holds its node no longer.
        FreeNodesOf(connection);
        orders_.push_back(std::move(order));
        break;
      default:
        orders_.push_back(std::move(order));
        break;
    }
  }
}

void Switchboard::NoCarrier(uint64_t connection, const Order& told, const PlanResult& planned,
                            const Now& now) {
  if (!has(connection)) return;
  Apply(
      connection,
      connections_.at(connection)
          .visit.NoCarrier(told, planned.refused ? 0 : planned.plan.node, planned.plan.player, now),
      now);
}

void Switchboard::DoorStarting(uint64_t connection, const std::string& error, const Now& now) {
  if (!has(connection)) return;
  Visit& visit = connections_.at(connection).visit;
  const int node = visit.plan().node;
  if (!error.empty()) {
    FreeNodesOf(connection);
    return Apply(connection, visit.DoorFailed(error, now), now);
  }
  // The loop tells when the program runs (DoorRan).
  heldToldFor_.erase(node);
}

void Switchboard::Answer(uint64_t connection, const Order& hello, const PlanResult& planned,
                         const NodeLook& look, const Now& now) {
  if (!has(connection)) return;
  Visit& visit = connections_.at(connection).visit;
  if (planned.refused) return Apply(connection, visit.Refuse(planned.refusal, "", 0, "", now), now);
  const VisitPlan& plan = planned.plan;
  auto holder = nodes_.find(plan.node);
  // A door this bridge did not start (one a bridge before it left running) still holds
  // the node: a second would undo its visit's end.
  const bool heldElsewhere = holder == nodes_.end() && look.lockHeld;
  if (holder == nodes_.end()) TellUnseenEnd(connection, plan, look);
  if (holder == nodes_.end() && !heldElsewhere) {
    // The node is the visit's from now on: a hello answered before its door starts finds
    // it taken.
    nodes_[plan.node] = connection;
    return Apply(connection, visit.Serve(plan), now);
  }
  // A door whose visit was lost is saving and about to exit: wait for it, while the relay
  // still says hello. One this bridge did not start tells nobody when it exits: its lock is
  // looked at again every quarter second.
  const BridgeClock::time_point servedBy = hello.sentAt + kHelloServedWithin;
  if (heldElsewhere && now.at < servedBy) {
    return Apply(connection,
                 visit.WaitForNode(hello.text, hello.sentAt, std::min(servedBy, now.at + kLockLook),
                                   plan.player, now),
                 now);
  }
  if (!heldElsewhere && connections_.at(holder->second).visit.lettingGo() && now.at < servedBy) {
    return Apply(connection,
                 visit.WaitForNode(hello.text, hello.sentAt, servedBy, plan.player, now), now);
  }
  Apply(connection,
        visit.Refuse("Gorsewald is not available: node " + std::to_string(plan.node) +
                         " is already in a visit.",
                     "", plan.node, plan.player, now),
        now);
}

void Switchboard::FreeNodesOf(uint64_t connection) {
  std::erase_if(nodes_, [connection](const auto& entry) { return entry.second == connection; });
}

// A node whose last visit no bridge saw end (a bridge before this one was killed), or whose
// lock a door this bridge did not start holds, is logged once.
void Switchboard::TellUnseenEnd(uint64_t connection, const VisitPlan& plan, const NodeLook& look) {
  const bool held = look.lockHeld;
  std::string line;
  if (look.record) {
    line = *look.record + ", end unseen: its door outlived the bridge that started it and " +
           (held ? "still holds the node" : "has ended since (VORNIK.ERR says how)");
  } else if (held && !heldToldFor_.count(plan.node)) {
    line = "node " + std::to_string(plan.node) + ": a door this bridge did not start holds " +
           plan.nodesDir + "/" + NodeLockName(plan.node);
  }
  if (held) heldToldFor_.insert(plan.node);
  if (line.empty()) return;
  Order log{};
  log.kind = Order::Kind::kLog;
  log.text = line;
  log.connection = connection;
  orders_.push_back(std::move(log));
}

// The connections whose hello waits for a node, in the order they came.
std::vector<uint64_t> Switchboard::Waiting() const {
  std::vector<uint64_t> waiting;
  for (const auto& [connection, record] : connections_) {
    if (record.visit.waiting()) waiting.push_back(connection);
  }
  return waiting;
}
