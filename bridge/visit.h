#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_clock.h"
#include "bridge/relay_framing.h"
#include "bridge/relay_outbox.h"
#include "bridge/visit_plan.h"

// A hello that must wait for the node's last door to exit is served only this soon after the
// relay sent it, so that the port frame still finds the relay saying hello.
constexpr BridgeClock::duration kHelloServedWithin = std::chrono::seconds(4);

// The time, read once by the loop for all it does on one wake-up: the steady clock for the
// timers, the wall clock for the log.
struct Now {
  BridgeClock::time_point at;
  std::time_t wall = 0;
};

// What a visit asks for, in order. kNodeFree is the switchboard's, the rest the loop's, which
// hands what it found for kHello, kNoCarrier and kStartDoor back to the switchboard.
struct Order {
  enum class Kind {
    kHello,       // answer this hello: Serve, WaitForNode or Refuse
    kNoCarrier,   // the relay served nobody, the caller's line having no carrier: NoCarrier
    kStartDoor,   // start the door for plan(): then DoorStarted or DoorFailed
    kNodeFree,    // the door of `number` has exited
    kSignalDoor,  // send signal `number` to the door's process group
    kCloseLink,   // close the door's link: the door sees its caller hang up
    kShutDown,    // shut the relay's connection for writing: the relay sees the end
    kClose,       // close the relay's connection (and the link)
    kLog,         // one line of the log
    kHandBack,    // the relay's run is back at LORD: tell the door INFO.<node> is LORD's again
  };
  Kind kind;
  std::string text;                // kHello, kNoCarrier: the tail; kLog: the line
  BridgeClock::time_point sentAt;  // kHello: when the relay sent it, as near as can be told
  int number = 0;
  uint64_t connection = 0;  // filled in by the switchboard
  bool greeted = false;     // kClose: a hello had come (a dialled emulator is dialled again)
  std::string logged;       // kNoCarrier: how the log tells it
};

// One relay connection and the visits on it, as a state machine: given the time and what
// comes from the relay, the door's link and the door's exit, it keeps the bytes for the relay
// and the door (ToRelay, ToDoor) and says what else is to be done. No system calls, no
// clocks: the loop and the switchboard do those.
class Visit {
 public:
  enum class Phase {
    kGreeting,   // until a hello is answered (or while its node's last door exits)
    kAnswering,  // a hello went to the switchboard: its answer comes next
    kRelaying,   // the door runs; bytes go both ways
    kStopped,    // the same, the relay having said S: no data toward it until G
    kSaving,     // the door's link has ended (a lost carrier): the door saves and exits
    kRunOver,    // the same, the relay's run being back at LORD: nothing more is its
    // The last frame is queued on a connection that closes: what the relay still sends is
    // read and dropped. It sees the end of the stream when it next sends something or at
    // the close (kLingering), once what is queued has gone out (kShutting), or has seen it
    // (kShut).
    kLingering,
    kShutting,
    kShut,
    kClosed,  // the close is ordered: nothing more is done
  };

  // dialled: the host made the connection, and closes it after each visit to dial again;
  // else the emulator made it, and it is kept for the relay's next run. Either way the relay
  // may say hello hours later.
  Visit(std::string peer, bool dialled, const Now& now);

  Phase phase() const { return phase_; }
  int node() const { return door_.node; }            // the node its door holds; 0 when none
  const std::string& peer() const { return peer_; }  // where the relay's connection comes from
  bool greeted() const { return greeted_; }
  bool closed() const { return phase_ == Phase::kClosed; }
  // Its door has lost its caller and is saving to exit.
  bool lettingGo() const { return Saving(); }
  // A hello waits here for its node's last door to exit.
  bool waiting() const { return phase_ == Phase::kGreeting && waitingHello_.has_value(); }
  const VisitPlan& plan() const { return door_.plan; }
  // When Tick has something to do next; max() when only the bytes can move it.
  BridgeClock::time_point Deadline() const;

  std::string_view ToRelay() const { return toRelay_.Pending(); }
  std::string_view ToDoor() const { return toDoor_; }
  bool WantsRelayBytes() const;
  bool WantsDoorBytes() const;

  // `arrived`: when the last of these bytes reached the host (the kernel's time of them),
  // which after a stop of the host may be long before `now`.
  std::vector<Order> FromRelay(std::string_view bytes, const Now& now,
                               BridgeClock::time_point arrived);
  std::vector<Order> RelayGone(const Now& now);  // it closed, or would not take bytes
  std::vector<Order> RelayTook(size_t count, const Now& now);
  std::vector<Order> FromDoor(std::string_view bytes, const Now& now);
  void DoorTook(size_t count);
  void DoorRefused();  // the link would not take ToDoor: it is dropped
  void LinkClosed();   // the door closed its end
  // How the door says its visit ended ("error: ...", "sysop: ...", "quit"...): the log
  // names that, unless the bridge knows better (a protocol error, a lost carrier).
  void DoorTold(const std::string& ending) { door_.told = ending; }
  // The door has exited, after all it wrote was given to FromDoor.
  std::vector<Order> DoorExited(int status, const Now& now);
  std::vector<Order> Tick(const Now& now);
  // The host stops: a visit under way ends as a lost carrier.
  std::vector<Order> Stop(const Now& now);

  // The switchboard's answers to kHello.
  std::vector<Order> Serve(const VisitPlan& plan);  // gives kStartDoor
  std::vector<Order> DoorStarted(const Now& now);
  std::vector<Order> DoorFailed(const std::string& error, const Now& now);
  // The node's last door is saving: the hello waits for it until `until`.
  std::vector<Order> WaitForNode(const std::string& tail, BridgeClock::time_point sentAt,
                                 BridgeClock::time_point until, const std::string& player,
                                 const Now& now);
  // The refusal line goes to the relay; `logged` (the line when empty) to the log, naming
  // this node and player.
  std::vector<Order> Refuse(const std::string& line, const std::string& logged, int node,
                            const std::string& player, const Now& now);
  // Asks again for the hello that waits, its node's last door having exited.
  std::vector<Order> RetryHello(const Now& now);
  // The answer to kNoCarrier: its line in the log, for the tail's node and player (0 and ""
  // when the tail plans no visit).
  std::vector<Order> NoCarrier(const Order& told, int node, const std::string& player,
                               const Now& now);

 private:
  void TakeEvents(const Now& now);
  void OnEvent(const relay::Event& event, BridgeClock::time_point sentAt, const Now& now);
  void OnGreetingEvent(const relay::Event& event, BridgeClock::time_point sentAt, const Now& now);
  void OnVisitEvent(const relay::Event& event, BridgeClock::time_point sentAt, const Now& now);
  void AskHello(const std::string& tail, BridgeClock::time_point sentAt);
  void TakeNoCarrier(const relay::Event& event);
  void RefuseNow(const std::string& line, const std::string& logged, const Now& now);
  void LoseCarrier(const std::string& why, const Now& now);
  // The relay's run has gone back to LORD (or will before anything more reaches it): the
  // visit ends as a lost carrier and nothing more of it goes to the relay.
  void EndRun(const std::string& why, const Now& now);
  // Whether the relay has given up waiting on this host by now.
  void WatchRelayPatience(const Now& now);
  void EndLink(const Now& now);
  void Queue(std::string_view frame, const Now& now);
  void PassHeld(const Now& now);
  bool KeepingAlive() const;
  bool Greeting() const;  // kGreeting or kAnswering
  bool Visiting() const;  // a door's visit: from kRelaying to kRunOver
  bool Saving() const;    // kSaving or kRunOver
  bool Ended() const;     // kLingering, kShutting or kShut
  BridgeClock::time_point KeepAliveDue() const;
  // Does what the state and the time call for now.
  void Advance(const Now& now);
  void AdvanceVisit(const Now& now);
  void Finish(const Now& now);
  // shutWhenSent: the relay sees the end of the stream once what is queued has gone out,
  // else when it next sends something or the connection closes.
  void Linger(const Now& now, bool shutWhenSent);
  // A lingering connection's relay sees the end once what is queued has gone out.
  void ShutWhenSent();
  // Whether the connection stays for the relay's next run after this one, and going back
  // to wait for its hello.
  bool Keeps() const;
  void Rest();
  void Close();
  // The node, the player and where from, as the log names a visit.
  std::string Who(int node, const std::string& player) const;
  // A visit's end: its times and how.
  void Log(const std::string& how, const Now& now);
  void Log(int node, const std::string& player, std::time_t from, const std::string& how,
           const Now& now);
  std::string HowItEnded() const;
  std::vector<Order> Take();

  // What one door's visit holds: all afresh when a relay started again says hello on this
  // connection.
  struct DoorVisit {
    VisitPlan plan;
    int node = 0;
    std::string player;
    // Beside the phase: the door may close its link, or exit, while it is still relayed.
    bool linkOpen = false;
    bool exited = false;
    int status = 0;
    BridgeClock::time_point exitAt;
    BridgeClock::time_point linkEndedAt;  // when it entered kSaving
    int killsSent = 0;
    std::string carrierLost;  // why the link was ended as a lost carrier
    std::string failure;      // a protocol error
    std::string told;         // the door's own word on its end
    std::string held;         // the door's bytes, waiting for the relay to take data
    BridgeClock::time_point portAt;
    bool relaySpoke = false;  // something besides hellos came after the port frame
    std::optional<BridgeClock::time_point> hungUpAt;  // when the relay said C
  };

  std::string peer_;
  // Beside the phase, as they hold through every visit on the connection: how it was made,
  // what it has seen, and whether the host or the connection is going.
  bool dialled_;
  bool greeted_ = false;
  bool stopping_ = false;     // the host stops: no connection is kept, no hello answered
  bool relayGone_ = false;    // the connection is down; a door may still be saving
  bool kept_ = false;         // an earlier run of the relay was answered on this connection
  bool strayLogged_ = false;  // what came before the next hello that was not one is logged
  BridgeClock::time_point repeatsUntil_;  // hellos sent before this repeat the one answered
  Phase phase_ = Phase::kGreeting;
  std::time_t start_;
  BridgeClock::time_point deadline_;  // greeting: a waiting hello's limit; ended: the close
  relay::Decoder decoder_;
  std::vector<relay::Event> events_;  // what came in one read
  size_t nextEvent_ = 0;              // events_ from here on wait for a hello's answer
  int hellosLeft_ = 0;                // among them
  BridgeClock::time_point arrived_;   // when the last of them reached the host
  relay::Outbox toRelay_;
  BridgeClock::time_point lastQueued_;
  BridgeClock::time_point lastSent_;  // when bytes last went to the relay
  std::string toDoor_;
  std::optional<std::string> waitingHello_;
  BridgeClock::time_point helloSentAt_;
  std::vector<Order> orders_;
  DoorVisit door_;
};
