#include "bridge/visit.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bridge/bridge_log.h"

namespace {

using namespace std::chrono_literals;
using Clock = BridgeClock;
using relay::Code;
using Kind = relay::Event::Kind;

// The relay sends its hello every 500 ms for 5 s, until it has the answer.
constexpr auto kHelloWait = 5s;
constexpr auto kHelloRepeat = 500ms;
// After the last frame, what the relay still sends is read and dropped this long, so that
// closing does not reset the connection under the frame.
constexpr auto kLinger = 3s;
// A door whose link was ended has this long to save and exit before it is made to.
constexpr auto kDoorExitWait = 30s;
constexpr auto kDoorKillWait = 10s;
// A relay that holds its "stop" after the door has ended gets the end this long after.
constexpr auto kStoppedAfterEndWait = 30s;
// From the port frame to the end, the relay hears from the host at least this often: it
// takes a silence of 4 s for a host gone, whose connection the emulator may still show up.
constexpr auto kKeepAliveAfter = 1s;
// Keep-alives go out on the quarter seconds of the clock, so that quiet visits share the
// loop's wake-ups instead of each having its own.
constexpr Clock::duration kKeepAliveGrid = 250ms;
// The relay's patience: it takes 4 s without a byte from a host that sends keep-alives as
// the host gone, and after C it waits at most 10 s for E; either way it then goes back to
// LORD. An E sent later would reach its next run, so it goes only this soon after C.
constexpr auto kRelaySilence = 4s;
constexpr auto kEndAfterHangUpWithin = 9500ms;
// Each direction holds at most this much before it stops reading from its source.
constexpr size_t kBufferLimit = 64 * 1024;

std::string DoorEnd(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  return "killed by signal " + std::to_string(WTERMSIG(status));
}

bool IsHello(const relay::Event& event) {
  return event.kind == Kind::kFrame && event.code == Code::kHello;
}

bool IsNoCarrier(const relay::Event& event) {
  return event.kind == Kind::kFrame && event.code == Code::kNoCarrier;
}

// What the relay wrote into VORNIK.ERR, from the no-carrier frame's body: the caller's port
// and its four modem lines as the relay read them.
std::string NoCarrierLine(const std::string& body) {
  const auto byte = [&body](size_t i) { return static_cast<uint8_t>(body[i]); };
  const unsigned port = byte(1) | byte(2) << 8;
  char where[16];
  std::snprintf(where, sizeof where, port <= 4 ? "COM%u" : "port %Xh", port);
  const uint8_t status = byte(3);
  const auto line = [status](uint8_t bit) { return status & bit ? " on" : " off"; };
  return std::string("refused: no carrier on the caller's ") + where +
         (byte(0) & 1 ? " (FOSSIL)" : "") + " (DCD" + line(0x80) + ", DSR" + line(0x20) + ", CTS" +
         line(0x10) + ", RI" + line(0x40) +
         "): start the emulator afresh for every caller (SYSOP.md, section 3.1)";
}

Order MakeOrder(Order::Kind kind, int number = 0) {
  Order order{};
  order.kind = kind;
  order.number = number;
  return order;
}

}  // namespace

Visit::Visit(std::string peer, bool dialled, const Now& now)
    : peer_(std::move(peer)),
      dialled_(dialled),
      start_(now.wall),
      // The relay says hello when LORD next starts it, which may be hours away: an emulator
      // that dials the host may have done so at boot.
      deadline_(Clock::time_point::max()),
      lastQueued_(now.at),
      lastSent_(now.at) {}

bool Visit::WantsRelayBytes() const {
  return phase_ != Phase::kClosed && !relayGone_ &&
         (toDoor_.size() < kBufferLimit || !door_.linkOpen);
}

bool Visit::WantsDoorBytes() const { return door_.linkOpen && door_.held.size() < kBufferLimit; }

bool Visit::Greeting() const { return phase_ == Phase::kGreeting || phase_ == Phase::kAnswering; }

bool Visit::Visiting() const {
  return phase_ == Phase::kRelaying || phase_ == Phase::kStopped || Saving();
}

bool Visit::Saving() const { return phase_ == Phase::kSaving || phase_ == Phase::kRunOver; }

bool Visit::Ended() const {
  return phase_ == Phase::kLingering || phase_ == Phase::kShutting || phase_ == Phase::kShut;
}

bool Visit::KeepingAlive() const {
  // Also while the relay holds the data back with S: K is not data.
  return (phase_ == Phase::kRelaying || phase_ == Phase::kStopped || phase_ == Phase::kSaving) &&
         !relayGone_ && toRelay_.empty();
}

Clock::time_point Visit::KeepAliveDue() const {
  const Clock::time_point due = lastQueued_ + kKeepAliveAfter;
  const Clock::duration past = due.time_since_epoch() % kKeepAliveGrid;
  return past == Clock::duration::zero() ? due : due + (kKeepAliveGrid - past);
}

Clock::time_point Visit::Deadline() const {
  if (phase_ == Phase::kClosed || phase_ == Phase::kAnswering) return Clock::time_point::max();
  if (phase_ == Phase::kGreeting || Ended()) return deadline_;
  Clock::time_point next = Clock::time_point::max();
  if (KeepingAlive()) next = KeepAliveDue();
  if (Saving() && !door_.exited && door_.killsSent < 2) {
    next =
        std::min(next, door_.linkEndedAt + kDoorExitWait + (door_.killsSent ? kDoorKillWait : 0s));
  }
  if (door_.exited && phase_ == Phase::kStopped && !door_.held.empty())
    next = std::min(next, door_.exitAt + kStoppedAfterEndWait);
  if (door_.hungUpAt && !door_.exited && phase_ != Phase::kRunOver)
    next = std::min(next, *door_.hungUpAt + kEndAfterHangUpWithin);
  return next;
}

std::vector<Order> Visit::Take() {
  std::vector<Order> taken;
  taken.swap(orders_);
  return taken;
}

// ---------------------------------------------------------------- from the relay

std::vector<Order> Visit::FromRelay(std::string_view bytes, const Now& now,
                                    Clock::time_point arrived) {
  if (phase_ == Phase::kClosed) return {};
  WatchRelayPatience(now);
  if (Ended()) {
    // Read and dropped; a relay that says more after the end (a new run's hello) is shown
    // the end of the stream, and the emulator lets the connection go. A no-carrier frame,
    // which a next caller who came at once brings here, is logged, and the connection left
    // as it was until the frame has come whole.
    events_.clear();
    decoder_.Feed(bytes, &events_);
    for (const relay::Event& event : events_) {
      if (IsNoCarrier(event))
        TakeNoCarrier(event);
      else
        ShutWhenSent();
    }
    if (decoder_.Skipping()) ShutWhenSent();
    Advance(now);
    return Take();
  }
  events_.clear();
  nextEvent_ = 0;
  decoder_.Feed(bytes, &events_);
  hellosLeft_ = static_cast<int>(std::count_if(events_.begin(), events_.end(), IsHello));
  arrived_ = std::min(arrived, now.at);
  TakeEvents(now);
  Advance(now);
  return Take();
}

void Visit::TakeEvents(const Now& now) {
  while (nextEvent_ < events_.size() && phase_ != Phase::kAnswering && phase_ != Phase::kClosed) {
    const relay::Event& event = events_[nextEvent_++];
    // Hellos that came together were sent half a second apart: the first is that much older
    // than the last, which came when the kernel says.
    const Clock::time_point sentAt =
        IsHello(event) ? arrived_ - kHelloRepeat * --hellosLeft_ : arrived_;
    OnEvent(event, sentAt, now);
  }
}

void Visit::OnEvent(const relay::Event& event, Clock::time_point sentAt, const Now& now) {
  switch (phase_) {
    case Phase::kGreeting:
      return OnGreetingEvent(event, sentAt, now);
    case Phase::kRelaying:
    case Phase::kStopped:
    case Phase::kSaving:
    case Phase::kRunOver:
      return OnVisitEvent(event, sentAt, now);
    case Phase::kAnswering:
    case Phase::kLingering:
    case Phase::kShutting:
    case Phase::kShut:
    case Phase::kClosed:
      return;
  }
}

void Visit::OnGreetingEvent(const relay::Event& event, Clock::time_point sentAt, const Now& now) {
  // Never left over: a run of the relay that sends it sends nothing else.
  if (IsNoCarrier(event)) return TakeNoCarrier(event);
  const bool badHello = event.kind == Kind::kError && event.code == Code::kHello;
  if (IsHello(event) && waitingHello_) return;  // a repeat, while the node's last door exits
  // The repeats the relay sent before its refusal reached it are let be.
  if ((IsHello(event) || badHello) && sentAt < repeatsUntil_) return;
  if (IsHello(event) && now.at - sentAt >= kHelloServedWithin) {
    // The relay has given up on it (the host was held up meanwhile): no door, no answer,
    // which its next run would take for garbage; its other hellos are let be.
    repeatsUntil_ = sentAt + kHelloWait;
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(now.at - sentAt);
    return Log("refused: the hello came " + std::to_string(age.count()) +
                   " s before the host read it; the relay had given up",
               now);
  }
  if (IsHello(event)) {
    if (kept_) start_ = now.wall;
    strayLogged_ = false;
    return AskHello(event.bytes.substr(2), sentAt);
  }
  if (badHello) {
    // A relay waits for the answer to its hello, which it can show its caller.
    greeted_ = true;
    strayLogged_ = false;
    return RefuseNow("Gorsewald is not available: the host did not understand the relay.",
                     "refused: protocol error: " + event.bytes, now);
  }
  // What the last run left on a connection kept for the next, and the rest of a hello on a
  // connection we made that came up in the middle of one, are let be.
  const bool broken = event.kind == Kind::kError || event.kind == Kind::kFrame;
  const bool leftOver = kept_ && !(event.kind == Kind::kError ||
                                   (event.kind == Kind::kFrame && relay::HostsOwn(event.code)));
  if (leftOver || (dialled_ && event.kind == Kind::kData)) return;
  // Anything else is told once, until a hello comes; nothing is answered but a hello.
  if (strayLogged_) return;
  strayLogged_ = true;
  constexpr size_t kShown = 16;
  const std::string what = event.kind == Kind::kError ? event.bytes
                           : broken ? std::string("frame ") + static_cast<char>(event.code)
                                    : "data \"" + event.bytes.substr(0, kShown) + "\"";
  Log("error: protocol error before a hello: " + what, now);
}

void Visit::OnVisitEvent(const relay::Event& event, Clock::time_point sentAt, const Now& now) {
  if (IsNoCarrier(event)) {
    // A new run of the relay on this connection, which served nobody: the visit it lost
    // ends as for a new run's hello, with nothing to wait for it.
    EndRun("the relay started again", now);
    waitingHello_.reset();
    return TakeNoCarrier(event);
  }
  if (phase_ == Phase::kRunOver) {
    // The relay is back at LORD: nothing comes from the run the visit was for, and the
    // next run's first hello waits for the door to exit.
    if (IsHello(event) && !waitingHello_) {
      waitingHello_ = event.bytes.substr(2);
      helloSentAt_ = sentAt;
    }
    return;
  }
  if (IsHello(event)) {
    // The relay repeats its hello for 5 s until the port frame reaches it; one that has
    // sent anything since, or a hello later than that, is a new run on this node: the old
    // door loses its caller, and of what was queued for the old visit only what finishes a
    // unit begun goes out.
    if (door_.relaySpoke || now.at - door_.portAt > kHelloWait) {
      EndRun("the relay started again", now);
      waitingHello_ = event.bytes.substr(2);
      helloSentAt_ = sentAt;
    }
    return;
  }
  door_.relaySpoke = true;
  if (event.kind == Kind::kData) {
    if (!Saving() && door_.linkOpen) toDoor_ += event.bytes;
    return;
  }
  if (event.kind == Kind::kFrame && event.code == Code::kStop) {
    if (phase_ == Phase::kRelaying) phase_ = Phase::kStopped;
    return;
  }
  if (event.kind == Kind::kFrame && event.code == Code::kGo) {
    if (phase_ == Phase::kStopped) phase_ = Phase::kRelaying;
    return;
  }
  if (event.kind == Kind::kFrame && event.code == Code::kCarrierLost) {
    if (!door_.hungUpAt) door_.hungUpAt = now.at;
    return LoseCarrier("the caller hung up", now);
  }
  // A broken stream, or one of the host's own frames, which do not come from the relay.
  if (door_.failure.empty()) {
    door_.failure = event.kind == Kind::kError
                        ? "protocol error: " + event.bytes
                        : std::string("protocol error: frame ") + static_cast<char>(event.code);
  }
  EndLink(now);
}

std::vector<Order> Visit::RelayGone(const Now& now) {
  if (phase_ == Phase::kClosed) return {};
  relayGone_ = true;
  toRelay_.Clear();
  if (Greeting()) {
    // An emulator we dialled that goes away is dialled again, and logged if it stays away;
    // one that dialled us may go when it ends, after its visits.
    if (!dialled_ && !greeted_) Log("refused: the connection closed before a hello", now);
    Close();
  } else if (!Ended()) {
    // The relay sees its line drop, or the host silent, and goes back to LORD.
    EndRun("the connection went down", now);
  }
  Advance(now);
  return Take();
}

std::vector<Order> Visit::RelayTook(size_t count, const Now& now) {
  toRelay_.Sent(count);
  if (count > 0) lastSent_ = now.at;
  Advance(now);
  return Take();
}

// ---------------------------------------------------------------- from the door

std::vector<Order> Visit::FromDoor(std::string_view bytes, const Now& now) {
  WatchRelayPatience(now);
  if (!door_.linkOpen) return {};
  if (phase_ == Phase::kRelaying && door_.held.empty() && toRelay_.size() < kBufferLimit) {
    toRelay_.Data(bytes);
    lastQueued_ = now.at;
  } else {
    door_.held.append(bytes);
  }
  Advance(now);
  return Take();
}

void Visit::DoorTook(size_t count) {
  toDoor_.erase(0, count);
  if (toDoor_.empty()) relay::Empty(&toDoor_);
}

void Visit::DoorRefused() { relay::Empty(&toDoor_); }

void Visit::LinkClosed() {
  door_.linkOpen = false;
  relay::Empty(&toDoor_);
}

std::vector<Order> Visit::DoorExited(int status, const Now& now) {
  WatchRelayPatience(now);
  door_.exited = true;
  door_.status = status;
  door_.exitAt = now.at;
  Advance(now);
  return Take();
}

// The first reason the caller was lost is the one logged.
void Visit::LoseCarrier(const std::string& why, const Now& now) {
  if (door_.carrierLost.empty()) door_.carrierLost = why;
  EndLink(now);
}

void Visit::EndRun(const std::string& why, const Now& now) {
  LoseCarrier(why, now);
  if (phase_ == Phase::kRunOver) return;
  phase_ = Phase::kRunOver;
  toRelay_.KeepUnitBegun();
  // What the door still writes back must not undo what LORD writes from now on.
  if (!door_.exited) orders_.push_back(MakeOrder(Order::Kind::kHandBack));
}

void Visit::WatchRelayPatience(const Now& now) {
  if (phase_ != Phase::kRelaying && phase_ != Phase::kStopped && phase_ != Phase::kSaving) return;
  // Everything queued has gone, the last of it at lastSent_: a longer silence is the
  // host's own (it was stopped, or starved of the processor), which the relay took for the
  // host gone. A connection that takes nothing holds bytes back and is not counted.
  if (toRelay_.empty() && now.at - lastSent_ >= kRelaySilence)
    return EndRun("the relay gave up, the host having been silent", now);
  if (door_.hungUpAt && !door_.exited && now.at - *door_.hungUpAt >= kEndAfterHangUpWithin)
    EndRun("the caller hung up", now);
}

// The door sees its caller hang up: end of input, and its output goes nowhere.
void Visit::EndLink(const Now& now) {
  if (door_.linkOpen) orders_.push_back(MakeOrder(Order::Kind::kCloseLink));
  door_.linkOpen = false;
  relay::Empty(&toDoor_);
  relay::Empty(&door_.held);
  if (!Saving()) {
    door_.linkEndedAt = now.at;
    phase_ = Phase::kSaving;
  }
}

// ---------------------------------------------------------------- the time

std::vector<Order> Visit::Tick(const Now& now) {
  WatchRelayPatience(now);
  Advance(now);
  return Take();
}

std::vector<Order> Visit::Stop(const Now& now) {
  if (phase_ == Phase::kClosed) return {};
  stopping_ = true;
  if (Greeting()) {
    Close();
  } else if (!Ended()) {
    LoseCarrier("the host stopped", now);
  }
  Advance(now);
  return Take();
}

void Visit::Queue(std::string_view frame, const Now& now) {
  toRelay_.Frame(frame);
  lastQueued_ = now.at;
}

void Visit::PassHeld(const Now& now) {
  if (phase_ != Phase::kRelaying || door_.held.empty() || toRelay_.size() >= kBufferLimit) return;
  toRelay_.Data(door_.held);
  relay::Empty(&door_.held);
  lastQueued_ = now.at;
}

void Visit::Advance(const Now& now) {
  if (phase_ == Phase::kClosed || phase_ == Phase::kAnswering) return;
  if (phase_ == Phase::kGreeting) {
    // The node's last door did not let go in time: asked again, the hello is refused as busy.
    if (waitingHello_ && now.at >= deadline_) AskHello(std::string(*waitingHello_), helloSentAt_);
    return;
  }
  if (Visiting()) AdvanceVisit(now);
  if (!Ended()) return;
  if (phase_ == Phase::kShutting && toRelay_.empty() && !relayGone_) {
    orders_.push_back(MakeOrder(Order::Kind::kShutDown));
    phase_ = Phase::kShut;
  }
  if (relayGone_ || now.at >= deadline_) Close();
}

void Visit::AdvanceVisit(const Now& now) {
  PassHeld(now);
  if (KeepingAlive() && now.at >= KeepAliveDue()) Queue(relay::Control(Code::kKeepAlive), now);
  if (Saving() && !door_.exited) {
    // A door that does not save and exit after its hang-up is ended by force.
    if (door_.killsSent == 0 && now.at >= door_.linkEndedAt + kDoorExitWait) {
      orders_.push_back(MakeOrder(Order::Kind::kSignalDoor, SIGTERM));
      door_.killsSent = 1;
    } else if (door_.killsSent == 1 &&
               now.at >= door_.linkEndedAt + kDoorExitWait + kDoorKillWait) {
      orders_.push_back(MakeOrder(Order::Kind::kSignalDoor, SIGKILL));
      door_.killsSent = 2;
    }
  }
  if (door_.exited && phase_ == Phase::kStopped && !door_.held.empty() &&
      now.at >= door_.exitAt + kStoppedAfterEndWait) {
    relay::Empty(&door_.held);
  }
  if (door_.exited && door_.held.empty()) Finish(now);
}

// The door has exited and its bytes are out: the node is free, the visit logged, and the
// end goes out; unless a new run of the relay waits on this connection, which gets a visit
// of its own if it still says hello.
void Visit::Finish(const Now& now) {
  if (door_.linkOpen) orders_.push_back(MakeOrder(Order::Kind::kCloseLink));
  orders_.push_back(MakeOrder(Order::Kind::kNodeFree, door_.node));
  Log(HowItEnded(), now);
  if (phase_ != Phase::kRunOver) {
    if (!relayGone_) Queue(relay::Control(Code::kEnded), now);
    if (Keeps()) return Rest();
    // Whole until the relay says more or the linger ends, as the relay expects nothing more.
    return Linger(now, false);
  }
  std::optional<std::string> tail = std::move(waitingHello_);
  waitingHello_.reset();
  door_ = DoorVisit{};
  phase_ = Phase::kGreeting;
  if (tail && !stopping_ && !relayGone_ && now.at < helloSentAt_ + kHelloServedWithin)
    return AskHello(*tail, helloSentAt_);
  // Too late for that run: the connection ends as after any visit, and the relay's next
  // hellos come on the next one, or on this one when it is kept.
  if (Keeps()) return Rest();
  Linger(now, true);
}

// An emulator that dialled us does not dial again when we close (DOSBox 0.74 dials once a
// session), so its connection is kept for every run of the relay while it is up.
bool Visit::Keeps() const { return !dialled_ && !stopping_ && !relayGone_; }

void Visit::Rest() {
  door_ = DoorVisit{};
  phase_ = Phase::kGreeting;
  deadline_ = Clock::time_point::max();
  kept_ = true;
}

std::string Visit::HowItEnded() const {
  if (!door_.failure.empty())
    return "error: " + door_.failure + " (door " + DoorEnd(door_.status) + ")";
  if (door_.killsSent > 0 || !WIFEXITED(door_.status) || WEXITSTATUS(door_.status) != 0)
    return "error: door " + DoorEnd(door_.status);
  // A save that failed after the caller had gone is still a failure.
  if (door_.told.rfind("error: ", 0) == 0) return door_.told;
  // A door that said its caller quit had ended the visit before the line closed.
  if (!door_.carrierLost.empty() && door_.told != "quit") return "carrier: " + door_.carrierLost;
  if (!door_.told.empty()) return door_.told;
  return "quit";
}

void Visit::Linger(const Now& now, bool shutWhenSent) {
  phase_ = shutWhenSent ? Phase::kShutting : Phase::kLingering;
  deadline_ = now.at + kLinger;
}

void Visit::ShutWhenSent() {
  if (phase_ == Phase::kLingering) phase_ = Phase::kShutting;
}

void Visit::Close() {
  Order close = MakeOrder(Order::Kind::kClose);
  close.greeted = greeted_;
  orders_.push_back(close);
  phase_ = Phase::kClosed;
}

std::string Visit::Who(int node, const std::string& player) const {
  return "node " + (node > 0 ? std::to_string(node) : "-") + ", player " +
         (player.empty() ? "-" : "\"" + player + "\"") + ", from " + peer_;
}

void Visit::Log(const std::string& how, const Now& now) {
  Log(door_.node, door_.player, start_, how, now);
}

void Visit::Log(int node, const std::string& player, std::time_t from, const std::string& how,
                const Now& now) {
  Order line = MakeOrder(Order::Kind::kLog);
  line.text = Who(node, player) + ", " + LogTime(from) + " to " + LogTime(now.wall) + ": " + how;
  orders_.push_back(line);
}

// ---------------------------------------------------------------- a hello and its answer

void Visit::AskHello(const std::string& tail, Clock::time_point sentAt) {
  greeted_ = true;
  waitingHello_.reset();
  phase_ = Phase::kAnswering;
  Order hello = MakeOrder(Order::Kind::kHello);
  hello.text = tail;
  hello.sentAt = sentAt;
  orders_.push_back(hello);
}

std::vector<Order> Visit::Serve(const VisitPlan& plan) {
  door_.plan = plan;
  door_.player = plan.player;
  orders_.push_back(MakeOrder(Order::Kind::kStartDoor));
  return Take();
}

std::vector<Order> Visit::DoorStarted(const Now& now) {
  door_.node = door_.plan.node;
  door_.linkOpen = true;
  start_ = now.wall;
  // The first keep-alive with the port: the relay watches for silence from then on.
  Queue(relay::Port(door_.plan.fossil, door_.plan.port, door_.plan.irq), now);
  Queue(relay::Control(Code::kKeepAlive), now);
  door_.portAt = now.at;
  phase_ = Phase::kRelaying;
  Order line = MakeOrder(Order::Kind::kLog);
  line.text = Who(door_.node, door_.player) + ": the visit starts";
  orders_.push_back(line);
  TakeEvents(now);
  Advance(now);
  return Take();
}

std::vector<Order> Visit::DoorFailed(const std::string& error, const Now& now) {
  phase_ = Phase::kGreeting;
  RefuseNow("Gorsewald is not available: the host could not start it.", "error: " + error, now);
  TakeEvents(now);
  Advance(now);
  return Take();
}

std::vector<Order> Visit::WaitForNode(const std::string& tail, Clock::time_point sentAt,
                                      Clock::time_point until, const std::string& player,
                                      const Now& now) {
  phase_ = Phase::kGreeting;
  door_.player = player;
  waitingHello_ = tail;
  helloSentAt_ = sentAt;
  deadline_ = until;
  TakeEvents(now);
  Advance(now);
  return Take();
}

std::vector<Order> Visit::Refuse(const std::string& line, const std::string& logged, int node,
                                 const std::string& player, const Now& now) {
  phase_ = Phase::kGreeting;
  door_.node = node;
  door_.player = player;
  RefuseNow(line, logged, now);
  TakeEvents(now);
  Advance(now);
  return Take();
}

void Visit::RefuseNow(const std::string& line, const std::string& logged, const Now& now) {
  Queue(relay::Refusal(line), now);
  Log(logged.empty() ? "refused: " + line : logged, now);
  door_.node = 0;
  if (!Keeps()) return Linger(now, true);
  Rest();
  // The relay goes on repeating its hello until the refusal reaches it.
  repeatsUntil_ = now.at + kHelloRepeat;
}

// The relay neither waits for an answer nor reads one: the switchboard names the tail's node
// and player for the log, and the connection waits for the next run as it was.
void Visit::TakeNoCarrier(const relay::Event& event) {
  Order told = MakeOrder(Order::Kind::kNoCarrier);
  told.text = event.bytes.substr(5);
  told.logged = NoCarrierLine(event.bytes);
  orders_.push_back(told);
}

std::vector<Order> Visit::NoCarrier(const Order& told, int node, const std::string& player,
                                    const Now& now) {
  Log(node, player, now.wall, told.logged, now);
  return Take();
}

std::vector<Order> Visit::RetryHello(const Now& now) {
  if (waiting()) AskHello(std::string(*waitingHello_), helloSentAt_);
  Advance(now);
  return Take();
}
