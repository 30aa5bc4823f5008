/*
 * Runs the switchboard and its visits in memory, without sockets, processes or timers. A test's
 * call hands bytes, a door's exit or a passing deadline to a visit or to the board, and the orders
 * a visit returns go to the board through Pass. CarryOut then plays the loop and the kernel until
 * the board has no orders or changed connections left, so a call returns with its consequences
 * settled. What the relays and doors saw is kept with the time of the test's clock, which moves
 * only in RunUntil and Freeze.
 */
#include "tests/bridge/clocked_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const BridgeClock::time_point kStart = BridgeClock::time_point(std::chrono::seconds(1000));
constexpr std::time_t kStartWall = 1750000000;

// The inverse of now(): At(2.5) is kStart plus 2.5 s, and now() at that point gives 2.5.
BridgeClock::time_point At(double seconds) {
  return kStart +
         std::chrono::duration_cast<BridgeClock::duration>(std::chrono::duration<double>(seconds));
}

PlanResult Plan(const std::string& tail) {
  PlanResult planned;
  const size_t at = tail.find("/N");
  if (at == std::string::npos) {
    planned.refused = true;
    planned.refusal = "Gorsewald is not available: its command line has no /N<node>.";
    return planned;
  }
  // The digits start two characters after the slash: a tail ending in "/N2" gives node 2 and
  // "Player 2". std::stoi throws if no number follows.
  planned.plan.node = std::stoi(tail.substr(at + 2));
  planned.plan.player = "Player " + std::to_string(planned.plan.node);
  planned.plan.fossil = true;
  planned.plan.port = 1;
  planned.plan.irq = 4;
  return planned;
}

}  // namespace

ClockedBridge::ClockedBridge() : now_{kStart, kStartWall} {}

double ClockedBridge::now() const {
  return std::chrono::duration<double>(now_.at - kStart).count();
}

uint64_t ClockedBridge::Connect(bool dialled) {
  const uint64_t connection = next_++;
  // Makes the relay's entry at once, so that Codes(), which uses at(), works before anything has
  // arrived.
  relays[connection];
  connections_.push_back(connection);
  board_.Open(connection, "127.0.0.1:" + std::to_string(40000 + connection), dialled, now_);
  CarryOut();
  return connection;
}

// An `arrivedAt` earlier than now stands for bytes that lay waiting on the host before they were
// read, as after a Freeze.
void ClockedBridge::FromRelay(uint64_t connection, const std::string& bytes, double arrivedAt) {
  Pass(connection,
       VisitOf(connection).FromRelay(bytes, now_, arrivedAt < 0 ? now_.at : At(arrivedAt)));
  CarryOut();
}

void ClockedBridge::Hello(uint64_t connection, int node) {
  FromRelay(connection, relay::Hello(" /CPC:\\GORSWALD /N" + std::to_string(node)));
}

void ClockedBridge::Data(uint64_t connection, const std::string& data) {
  FromRelay(connection, relay::EncodeData(data));
}

void ClockedBridge::SendFrame(uint64_t connection, relay::Code code) {
  FromRelay(connection, relay::Control(code));
}

void ClockedBridge::RelayGone(uint64_t connection) {
  Pass(connection, VisitOf(connection).RelayGone(now_));
  CarryOut();
}

void ClockedBridge::Hold(uint64_t connection, bool held) {
  relays[connection].held = held;
  // Letting go drains what piled up while held; when `held` is true this takes nothing.
  TakeRelayBytes(connection);
  CarryOut();
}

void ClockedBridge::DoorSays(uint64_t connection, const std::string& bytes) {
  Pass(connection, VisitOf(connection).FromDoor(bytes, now_));
  CarryOut();
}

void ClockedBridge::DoorExits(uint64_t connection, int status) {
  Pass(connection, VisitOf(connection).DoorExited(status, now_));
  CarryOut();
}

void ClockedBridge::DoorRuns(uint64_t connection, const std::string& error) {
  // Set even when `error` is given: the door's start has been reported either way, and CarryOut
  // must not report it a second time.
  LastDoor(connection).running = true;
  board_.DoorRan(connection, error, now_);
  CarryOut();
}

void ClockedBridge::Stop() {
  board_.Stop(now_);
  CarryOut();
}

// Deadlines that pass here stay due; the next RunUntil ticks them at the later time, not at the
// time they were set for.
void ClockedBridge::Freeze(double seconds) {
  now_ = {At(seconds), kStartWall + static_cast<std::time_t>(seconds)};
}

// `seconds` counts from the start, not from now. With the clock at 3 and deadlines at 4 and 12,
// RunUntil(10) ticks at 4, then leaves the clock at 10. A deadline exactly at the end is still
// ticked.
void ClockedBridge::RunUntil(double seconds) {
  const BridgeClock::time_point end = At(seconds);
  // A visit ticked at its deadline must move it on: a loop would spin on one that did not.
  for (int ticks = 0; ticks < 100000; ++ticks) {
    uint64_t next = 0;
    BridgeClock::time_point when = BridgeClock::time_point::max();
    for (uint64_t connection : connections_) {
      // Closed connections stay in connections_, so each is checked before its visit is read. If
      // none is open, `when` stays at max and the clock goes straight to the end.
      if (board_.has(connection) && board_.visit(connection).Deadline() < when) {
        when = board_.visit(connection).Deadline();
        next = connection;
      }
    }
    if (when > end) {
      now_ = {end, kStartWall + static_cast<std::time_t>(seconds)};
      return;
    }
    // A deadline already past, as after Freeze, must not turn the clock back.
    now_.at = std::max(now_.at, when);
    now_.wall = kStartWall + static_cast<std::time_t>(now());
    Pass(next, VisitOf(next).Tick(now_));
    CarryOut();
  }
  ADD_FAILURE() << "a visit's deadline does not move on when it is ticked";
}

std::vector<relay::Code> ClockedBridge::Codes(uint64_t connection) const {
  std::vector<relay::Code> codes;
  for (const Frame& frame : relays.at(connection).frames) codes.push_back(frame.code);
  return codes;
}

// Searches from the back because a connection can run one door after another. The reference points
// into `doors`, so it must not be kept across CarryOut, which may add a door and move them all.
ClockedBridge::Door& ClockedBridge::LastDoor(uint64_t connection) {
  auto door = std::find_if(doors.rbegin(), doors.rend(),
                           [&](const Door& d) { return d.connection == connection; });
  if (door == doors.rend()) throw std::logic_error("no door for that connection");
  return *door;
}

void ClockedBridge::TakeRelayBytes(uint64_t connection) {
  RelayEnd& relay = relays[connection];
  // Asked afresh each round, since taking bytes may let the visit offer more. The decoder belongs
  // to the relay's entry, so a frame split between two takes is still put together.
  while (!relay.held && board_.has(connection) && !board_.visit(connection).ToRelay().empty()) {
    const std::string bytes(board_.visit(connection).ToRelay());
    std::vector<relay::Event> events;
    relay.decoder.Feed(bytes, &events);
    for (const relay::Event& event : events) {
      if (event.kind == relay::Event::Kind::kData) relay.data += event.bytes;
      if (event.kind == relay::Event::Kind::kError)
        ADD_FAILURE() << "broken framing: " << event.bytes;
      if (event.kind != relay::Event::Kind::kFrame) continue;
      if (event.code == relay::Code::kKeepAlive) {
        relay.keepAlives.push_back(now());
      } else {
        // Events come in stream order, so the size of the data so far is the frame's place in it:
        // "abc" followed by a frame records 3.
        relay.frames.push_back({event.code, event.bytes, now(), relay.data.size()});
      }
    }
    Pass(connection, VisitOf(connection).RelayTook(bytes.size(), now_));
  }
}

Visit& ClockedBridge::VisitOf(uint64_t connection) { return board_.connection(connection).visit; }

void ClockedBridge::Pass(uint64_t connection, std::vector<Order> orders) {
  board_.Apply(connection, std::move(orders), now_);
}

// Works in rounds: orders and changes raised while one batch is handled are picked up by the next.
// It returns only when a round finds neither, and no door is left to run.
void ClockedBridge::CarryOut() {
  for (;;) {
    std::vector<Order> orders = board_.TakeOrders();
    std::vector<uint64_t> changed = board_.TakeChanged();
    if (orders.empty() && changed.empty()) {
      // Doors just started run at once, unless the test holds them.
      auto starting = std::find_if(doors.begin(), doors.end(), [this](const Door& door) {
        return !door.running && !doorsWaitToRun && board_.has(door.connection);
      });
      if (starting == doors.end()) return;
      // Marked before the board is told, or the next search would find the same door again. One
      // door is run per round, so what follows from it is carried out before the next one starts.
      starting->running = true;
      board_.DoorRan(starting->connection, "", now_);
      continue;
    }
    for (const Order& order : orders) {
      switch (order.kind) {
        case Order::Kind::kHello:
          // No node's lock is held here but by the doors the board started.
          board_.Answer(order.connection, order, Plan(order.text), {}, now_);
          break;
        case Order::Kind::kNoCarrier:
          board_.NoCarrier(order.connection, order, Plan(order.text), now_);
          break;
        case Order::Kind::kStartDoor:
          // The connection may have been erased since the order was given, and its visit is needed
          // for the node.
          if (!board_.has(order.connection)) break;
          if (!doorsFail) {
            // Filled by position, so the values must follow the order of the fields in Door. The
            // door starts with `running` false; a later round, or DoorRuns, sets it.
            doors.push_back({order.connection,
                             board_.visit(order.connection).plan().node,
                             now(),
                             "",
                             {},
                             {},
                             -1,
                             false,
                             -1});
          }
          // Told in both cases: a failed start gives the board an error and leaves no entry in
          // `doors`.
          board_.DoorStarting(order.connection, doorsFail ? "cannot run the door" : "", now_);
          break;
        case Order::Kind::kSignalDoor:
          LastDoor(order.connection).signals.push_back(order.number);
          LastDoor(order.connection).signalledAt.push_back(now());
          break;
        case Order::Kind::kCloseLink:
          LastDoor(order.connection).linkClosedAt = now();
          break;
        case Order::Kind::kShutDown:
          relays[order.connection].shutDownAt = now();
          break;
        case Order::Kind::kHandBack:
          LastDoor(order.connection).handedBackAt = now();
          break;
        case Order::Kind::kClose:
          relays[order.connection].closedAt = now();
          // Only the board forgets the connection; its entry in `relays` stays for the test to
          // read.
          board_.Erase(order.connection);
          break;
        case Order::Kind::kLog: {
          lines.push_back(order.text);
          if (order.text.ends_with(": the visit starts")) break;
          const size_t times = order.text.find(" to ");
          // Skips the 4 characters of " to ", the 19 of the time after it and 2 more: with " to "
          // at index 50, the kept text starts at 75.
          log.push_back(order.text.substr(times + 4 + 19 + 2));
          break;
        }
        default:
          ADD_FAILURE() << "an order for the switchboard reached the loop";
      }
    }
    for (uint64_t connection : changed) {
      if (!board_.has(connection)) continue;
      TakeRelayBytes(connection);
      if (!board_.has(connection)) continue;
      const std::string input(board_.visit(connection).ToDoor());
      if (!input.empty()) {
        LastDoor(connection).input += input;
        VisitOf(connection).DoorTook(input.size());
        // Taking input may leave the visit with more to hand on, so it gets another round; one
        // with no input is not marked, which lets the rounds end.
        board_.Changed(connection);
      }
    }
  }
}
