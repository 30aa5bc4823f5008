#include "bridge/bridge_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "bridge/door_process.h"
#include "bridge/relay_framing.h"
#include "bridge/visit_plan.h"
#include "platform/door_environment.h"

namespace {

using namespace std::chrono_literals;

// The relay sends its hello every 500 ms for 5 s.
constexpr auto kHelloWait = 5s;
constexpr auto kHelloRepeat = 500ms;
// A hello that must wait for the node's last door to exit is served only this soon after
// the relay sent it, so that the port frame still finds the relay saying hello.
constexpr auto kHelloServedWithin = 4s;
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
// An emulator that listens for the host is dialled again this soon, then less often while
// it does not answer; the relay says hello for 5 s.
constexpr auto kFirstRedial = 250ms;
constexpr auto kLongestRedial = 1s;
// Each direction holds at most this much before it stops reading from its source.
constexpr size_t kBufferLimit = 64 * 1024;
constexpr size_t kConnectionLimit = 256;

std::string WallTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string PeerName(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = "?";
  char service[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
              service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + ":" + service;
}

std::string DoorEnd(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  return "killed by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

// What one visit holds; a connection on which the relay started again begins anew.
struct BridgeServer::VisitState {
  int node = 0;  // 0 until a visit starts
  std::string player;
  pid_t door = -1;
  int link = -1;
  bool doorExited = false;
  int doorStatus = 0;
  Clock::time_point doorExitAt;
  bool linkEnded = false;
  Clock::time_point linkEndedAt;
  int killsSent = 0;

  bool stopped = false;     // the relay said S
  std::string carrierLost;  // why the door's link was ended as a lost carrier
  std::string failure;      // a protocol error or a door that could not run
  std::string fromDoor;     // the door's bytes, waiting for the relay to take data
  std::string toDoor;       // the caller's bytes, waiting for the door
  Clock::time_point portAt;
  bool relaySpoke = false;      // something besides hellos came after the port frame
  bool relayRestarted = false;  // a new run of the relay says hello: nothing more is its
};

struct BridgeServer::Connection : VisitState {
  enum class Phase { kHello, kVisit, kClosing };

  int fd = -1;
  int dialer = -1;       // the emulator dialled, by its index; -1: it connected to us
  bool greeted = false;  // a hello came
  std::string peer;
  Phase phase = Phase::kHello;
  relay::Decoder decoder;
  Clock::time_point deadline;
  std::time_t start = 0;
  bool closed = false;

  bool relayGone = false;        // the connection is down
  bool shutDown = false;         // our side is shut for writing
  std::string toRelay;           // encoded, waiting for the socket
  relay::Decoder sent;           // what has gone out of toRelay, to cut it between frames
  Clock::time_point lastQueued;  // when something last went into toRelay
  // A hello that waits for the node's last door to exit, and when the relay sent it.
  std::optional<std::string> waitingHello;
  Clock::time_point helloSentAt;
};

BridgeServer::BridgeServer(const BridgeOptions& options, const std::string& door, std::ostream& log)
    : options_(options), door_(door), log_(log) {}

BridgeServer::~BridgeServer() {
  for (auto& [fd, c] : connections_) {
    close(fd);
    if (c->link >= 0) close(c->link);
  }
  for (Dialer& d : dialers_) {
    if (d.fd >= 0) close(d.fd);
  }
  if (listener_ >= 0) close(listener_);
}

bool BridgeServer::PrepareDials(std::string* error) {
  for (const BridgeOptions::Dial& dial : options_.connects) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(dial.port);
    if (int failure = getaddrinfo(dial.host.c_str(), service.c_str(), &hints, &found)) {
      *error = "--connect " + dial.Text() + ": " + gai_strerror(failure);
      return false;
    }
    Dialer d;
    d.name = dial.Text();
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      Dialer::Address address{};
      std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
      address.size = a->ai_addrlen;
      d.addresses.push_back(address);
    }
    d.backoff = kFirstRedial;
    freeaddrinfo(found);
    dialers_.push_back(d);
  }
  return true;
}

bool BridgeServer::Listen(std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(options_.port);
  if (int failure = getaddrinfo(options_.bind.c_str(), service.c_str(), &hints, &found)) {
    *error = "--bind " + options_.bind + ": " + gai_strerror(failure);
    return false;
  }
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int yes = 1;
  bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 16) == 0;
  freeaddrinfo(found);
  if (!ok) {
    *error = "cannot listen on " + options_.bind + " port " + service + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  listener_ = fd;
  return true;
}

void BridgeServer::Log(const Connection& c, const std::string& how) {
  std::string node = c.node > 0 ? std::to_string(c.node) : "-";
  std::string player = c.player.empty() ? "-" : "\"" + c.player + "\"";
  Say("node " + node + ", player " + player + ", from " + c.peer + ", " + WallTime(c.start) +
      " to " + WallTime(std::time(nullptr)) + ": " + how);
}

void BridgeServer::Say(const std::string& line) {
  // One write a line: the doors write to the same log, and a sysop reads it line by line.
  log_ << "gorsbridge: " + line + "\n" << std::flush;
}

void BridgeServer::Accept() {
  for (;;) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    int fd = accept4(listener_, reinterpret_cast<sockaddr*>(&address), &size,
                     SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: all taken; anything else is the caller's loss
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->peer = PeerName(address);
    c->start = std::time(nullptr);
    c->deadline = Clock::now() + kHelloWait;
    if (connections_.size() >= kConnectionLimit) {
      Log(*c, "refused: too many connections");
      close(fd);
      continue;
    }
    connections_[fd] = std::move(c);
  }
}

void BridgeServer::Dial(Dialer& d, Clock::time_point now) {
  // The back-off grows once a round of the addresses; within one they are tried at once.
  d.next = now + d.backoff;
  if (d.nextAddress == d.addresses.size() - 1)
    d.backoff = std::min<Clock::duration>(d.backoff * 2, kLongestRedial);
  const Dialer::Address& to = d.addresses[d.nextAddress];
  int fd = socket(to.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return DialFailed(d, errno);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.size) == 0) {
    return Dialled(d, fd);
  }
  if (errno != EINPROGRESS) {
    const int failure = errno;
    close(fd);
    return DialFailed(d, failure);
  }
  d.fd = fd;
}

void BridgeServer::OnDialDone(Dialer& d) {
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  const int fd = d.fd;
  d.fd = -1;
  if (failure != 0) {
    close(fd);
    return DialFailed(d, failure);
  }
  Dialled(d, fd);
}

void BridgeServer::Dialled(Dialer& d, int fd) {
  if (d.unreachable) Say("reached " + d.name);
  d.unreachable = false;
  d.connected = true;
  auto c = std::make_unique<Connection>();
  c->fd = fd;
  c->dialer = static_cast<int>(&d - dialers_.data());
  c->peer = d.name;
  c->start = std::time(nullptr);
  // The relay says hello when LORD next starts it, which may be hours away.
  c->deadline = Clock::time_point::max();
  connections_[fd] = std::move(c);
}

void BridgeServer::DialFailed(Dialer& d, int error) {
  // A name may stand for several addresses (localhost: ::1 and 127.0.0.1).
  d.nextAddress = (d.nextAddress + 1) % d.addresses.size();
  if (d.nextAddress != 0) d.next = Clock::now();
  if (!d.unreachable) {
    Say("cannot reach " + d.name + ": " + std::strerror(error) +
        "; dialling again until it answers");
  }
  d.unreachable = true;
}

void BridgeServer::Send(Connection& c, const std::string& bytes) {
  c.toRelay += bytes;
  c.lastQueued = Clock::now();
}

void BridgeServer::Refuse(Connection& c, const std::string& line, const std::string& logged) {
  Send(c, relay::Refusal(line));
  Log(c, logged.empty() ? "refused: " + line : logged);
  c.node = 0;
  c.phase = Connection::Phase::kClosing;
  c.deadline = Clock::now() + kLinger;
}

bool BridgeServer::NodeLettingGo(int node) const {
  for (const auto& [fd, c] : connections_) {
    if (c->phase == Connection::Phase::kVisit && c->node == node) return c->linkEnded;
  }
  return false;
}

void BridgeServer::OnHello(Connection& c, const std::string& tail, Clock::time_point sentAt) {
  c.greeted = true;
  c.waitingHello.reset();
  PosixFileSystem files;
  PlanResult planned = PlanVisit(tail, options_.drives, files);
  if (planned.refused) return Refuse(c, planned.refusal);
  const VisitPlan& plan = planned.plan;
  c.player = plan.player;
  if (nodesInVisit_.count(plan.node)) {
    // A door whose visit was lost is saving and about to exit: wait for it, while the
    // relay still says hello.
    const Clock::time_point servedBy = sentAt + kHelloServedWithin;
    if (NodeLettingGo(plan.node) && Clock::now() < servedBy) {
      c.waitingHello = tail;
      c.helloSentAt = sentAt;
      c.deadline = servedBy;
      return;
    }
    c.node = plan.node;
    return Refuse(c, "Gorsewald is not available: node " + std::to_string(plan.node) +
                         " is already in a visit.");
  }
  DoorProcess door = StartDoor(door_, plan.args, plan.lordDir,
                               {std::string(kDriveMapVariable) + "=" + options_.drives.Text(),
                                std::string(kLinkVariable) + "=" + kRelayLink});
  if (door.pid < 0) {
    return Refuse(c, "Gorsewald is not available: the host could not start it.",
                  "error: " + door.error);
  }
  c.node = plan.node;
  c.door = door.pid;
  c.link = door.link;
  c.start = std::time(nullptr);
  nodesInVisit_.insert(plan.node);
  // The first keep-alive with the port: the relay watches for silence from then on.
  Send(c, relay::Port(plan.fossil, plan.port, plan.irq) + relay::Control(relay::Code::kKeepAlive));
  c.portAt = Clock::now();
  c.phase = Connection::Phase::kVisit;
}

// The relay this visit was for has given up (its host was frozen past its 4 s) and LORD has
// started it again on this connection. The old door loses its caller; the new relay, still
// greeting, must get neither the old visit's bytes nor its end.
void BridgeServer::OnRelayStarted(Connection& c, const std::string& tail,
                                  Clock::time_point sentAt) {
  if (c.carrierLost.empty()) c.carrierLost = "the relay started again";
  EndDoorLink(c);
  c.relayRestarted = true;
  // Only what finishes a frame already begun goes out.
  relay::Decoder rest = c.sent;
  std::vector<relay::Event> ignored;
  size_t keep = 0;
  while (keep < c.toRelay.size() && !rest.AtBoundary() && !rest.Failed())
    rest.Feed(std::string_view(c.toRelay).substr(keep++, 1), &ignored);
  c.toRelay.resize(keep);
  c.waitingHello = tail;
  c.helloSentAt = sentAt;
}

void BridgeServer::ServeWaitingHellos(int node) {
  for (auto& [fd, c] : connections_) {
    if (c->phase != Connection::Phase::kHello || !c->waitingHello || nodesInVisit_.count(node))
      continue;
    const std::string tail = *c->waitingHello;
    OnHello(*c, tail, c->helloSentAt);
  }
}

// The door sees its caller hang up: end of input, and its output goes nowhere.
void BridgeServer::EndDoorLink(Connection& c) {
  if (c.link >= 0) close(c.link);
  c.link = -1;
  c.toDoor.clear();
  c.fromDoor.clear();
  if (!c.linkEnded) c.linkEndedAt = Clock::now();
  c.linkEnded = true;
}

void BridgeServer::OnRelayReadable(Connection& c) {
  char buffer[4096];
  ssize_t got = recv(c.fd, buffer, sizeof buffer, 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    c.relayGone = true;
    c.toRelay.clear();
    if (c.phase == Connection::Phase::kHello) {
      // An emulator we dialled that goes away is dialled again, and logged if it stays away.
      if (c.dialer < 0) Log(c, "refused: the connection closed before a hello");
      Close(c);
    } else if (c.phase == Connection::Phase::kVisit) {
      if (c.carrierLost.empty()) c.carrierLost = "the connection went down";
      EndDoorLink(c);
    }
    return;
  }
  if (c.phase == Connection::Phase::kClosing) return;
  const Clock::time_point now = Clock::now();
  std::vector<relay::Event> events;
  c.decoder.Feed(std::string_view(buffer, static_cast<size_t>(got)), &events);
  using Kind = relay::Event::Kind;
  using Code = relay::Code;
  int hellosLeft = 0;
  for (const relay::Event& event : events)
    hellosLeft += event.kind == Kind::kFrame && event.code == Code::kHello;
  for (const relay::Event& event : events) {
    const bool hello = event.kind == Kind::kFrame && event.code == Code::kHello;
    // Hellos that waited here together were sent half a second apart: the first is that
    // much older than it looks.
    const Clock::time_point sentAt = hello ? now - kHelloRepeat * --hellosLeft : now;
    if (c.phase == Connection::Phase::kHello) {
      // A connection we made may have come up in the middle of a hello: the next is whole.
      if (c.dialer >= 0 && event.kind == Kind::kData) continue;
      if (hello && c.waitingHello) continue;  // a repeat, while the node's last door exits
      if (hello) {
        OnHello(c, event.bytes.substr(2), sentAt);
      } else {
        Refuse(c, "Gorsewald is not available: the host did not understand the relay.");
      }
      continue;
    }
    if (c.phase != Connection::Phase::kVisit) break;
    // After a new run's hello, nothing comes from the relay the old visit was for.
    if (c.relayRestarted) continue;
    if (hello) {
      // The relay repeats its hello for 5 s until the port frame reaches it; one that has
      // sent anything since, or a hello later than that, is a new run on this node.
      if (c.relaySpoke || now - c.portAt > kHelloWait)
        OnRelayStarted(c, event.bytes.substr(2), sentAt);
      continue;
    }
    c.relaySpoke = true;
    if (event.kind == Kind::kData) {
      if (!c.linkEnded) c.toDoor += event.bytes;
    } else if (event.kind == Kind::kError) {
      if (c.failure.empty()) c.failure = "protocol error: " + event.bytes;
      EndDoorLink(c);
    } else if (event.code == Code::kStop) {
      c.stopped = true;
    } else if (event.code == Code::kGo) {
      c.stopped = false;
    } else if (event.code == Code::kCarrierLost) {
      if (c.carrierLost.empty()) c.carrierLost = "the caller hung up";
      EndDoorLink(c);
    } else {
      // The host's own frames do not come from the relay.
      if (c.failure.empty())
        c.failure = std::string("protocol error: frame ") + static_cast<char>(event.code);
      EndDoorLink(c);
    }
  }
}

void BridgeServer::OnLinkReadable(Connection& c) {
  char buffer[4096];
  for (;;) {
    ssize_t got = read(c.link, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // The door hung up (or ended): nothing more comes from it.
      close(c.link);
      c.link = -1;
      return;
    }
    c.fromDoor.append(buffer, static_cast<size_t>(got));
    // A door still running is read again when the relay has room; an ended one to the end.
    if (!c.doorExited) return;
  }
}

void BridgeServer::ReapDoors() {
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    for (auto& [fd, c] : connections_) {
      if (c->door != pid) continue;
      c->doorExited = true;
      c->doorStatus = status;
      c->doorExitAt = Clock::now();
      c->door = -1;
      // Everything it wrote is in the link now; take it before the end goes out.
      if (c->link >= 0 && !c->linkEnded) OnLinkReadable(*c);
    }
  }
}

void BridgeServer::Flush(Connection& c) {
  while (!c.toRelay.empty() && !c.relayGone) {
    ssize_t sent = send(c.fd, c.toRelay.data(), c.toRelay.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) return;
    if (sent < 0) {
      c.relayGone = true;
      c.toRelay.clear();
      if (c.phase == Connection::Phase::kVisit) {
        if (c.carrierLost.empty()) c.carrierLost = "the connection went down";
        EndDoorLink(c);
      }
      return;
    }
    std::vector<relay::Event> ignored;
    c.sent.Feed(std::string_view(c.toRelay).substr(0, static_cast<size_t>(sent)), &ignored);
    c.toRelay.erase(0, static_cast<size_t>(sent));
  }
}

void BridgeServer::Close(Connection& c) {
  if (c.closed) return;
  close(c.fd);
  if (c.link >= 0) close(c.link);
  c.link = -1;
  c.closed = true;
}

void BridgeServer::Advance(Connection& c, Clock::time_point now) {
  using Phase = Connection::Phase;
  if (c.phase == Phase::kHello && c.waitingHello && now >= c.deadline) {
    // The node's last door did not let go in time: refused as busy.
    const std::string tail = *c.waitingHello;
    OnHello(c, tail, c.helloSentAt);
  }
  if (c.phase == Phase::kHello && now >= c.deadline) {
    Log(c, "refused: no hello within 5 s");
    Close(c);
    return;
  }
  if (c.phase == Phase::kVisit) {
    if (!c.toDoor.empty() && c.link >= 0) {
      ssize_t wrote = write(c.link, c.toDoor.data(), c.toDoor.size());
      if (wrote > 0) c.toDoor.erase(0, static_cast<size_t>(wrote));
      if (wrote < 0 && errno != EAGAIN && errno != EINTR) c.toDoor.clear();
    }
    if (!c.stopped && !c.fromDoor.empty() && c.toRelay.size() < kBufferLimit) {
      Send(c, relay::EncodeData(c.fromDoor));
      c.fromDoor.clear();
    }
    // Also while the relay holds the data back with S: K is not data.
    if (!c.relayGone && !c.relayRestarted && c.toRelay.empty() &&
        now >= c.lastQueued + kKeepAliveAfter) {
      Send(c, relay::Control(relay::Code::kKeepAlive));
    }
    if (c.linkEnded && !c.doorExited && c.door > 0) {
      // A door that does not save and exit after its hang-up is ended by force.
      if (c.killsSent == 0 && now >= c.linkEndedAt + kDoorExitWait) {
        kill(-c.door, SIGTERM);
        c.killsSent = 1;
      } else if (c.killsSent == 1 && now >= c.linkEndedAt + kDoorExitWait + kDoorKillWait) {
        kill(-c.door, SIGKILL);
        c.killsSent = 2;
      }
    }
    if (c.doorExited && c.stopped && !c.fromDoor.empty() &&
        now >= c.doorExitAt + kStoppedAfterEndWait) {
      c.fromDoor.clear();
    }
    if (c.doorExited && c.fromDoor.empty()) {
      if (c.link >= 0) close(c.link);
      c.link = -1;
      nodesInVisit_.erase(c.node);
      std::string how;
      if (!c.failure.empty()) {
        how = "error: " + c.failure + " (door " + DoorEnd(c.doorStatus) + ")";
      } else if (c.killsSent > 0 || !WIFEXITED(c.doorStatus) || WEXITSTATUS(c.doorStatus) != 0) {
        how = "error: door " + DoorEnd(c.doorStatus);
      } else if (!c.carrierLost.empty()) {
        how = "carrier: " + c.carrierLost;
      } else {
        how = "quit";
      }
      Log(c, how);
      const int node = c.node;
      if (c.relayRestarted) {
        // The new run says hello on this connection: a visit of its own, if the relay still
        // waits; if not, the connection ends as after any visit and its next hellos come on
        // the next one.
        std::optional<std::string> tail = std::move(c.waitingHello);
        const Clock::time_point sentAt = c.helloSentAt;
        static_cast<VisitState&>(c) = VisitState{};
        c.waitingHello.reset();
        c.phase = Phase::kHello;
        if (tail && !stopping_ && !c.relayGone && now < sentAt + kHelloServedWithin) {
          OnHello(c, *tail, sentAt);
        } else {
          c.phase = Phase::kClosing;
          c.deadline = now + kLinger;
        }
      } else {
        if (!c.relayGone) Send(c, relay::Control(relay::Code::kEnded));
        c.phase = Phase::kClosing;
        c.deadline = now + kLinger;
      }
      ServeWaitingHellos(node);
    }
  }
  if (c.phase == Phase::kClosing) {
    if (c.toRelay.empty() && !c.shutDown && !c.relayGone) {
      shutdown(c.fd, SHUT_WR);
      c.shutDown = true;
    }
    if (c.relayGone || now >= c.deadline) Close(c);
  }
}

void BridgeServer::Run(int signalFd) {
  enum Role { kListener, kSignals, kDialer, kRelay, kLink };
  struct Watched {
    Role role;
    int key;
  };
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point wake = now + 1h;
    for (auto it = connections_.begin(); it != connections_.end();) {
      Connection& c = *it->second;
      Flush(c);
      Advance(c, now);
      Flush(c);
      if (c.closed) {
        if (c.dialer >= 0) {
          // One visit per connection: the emulator listens again for the next at once. One
          // that closed without a hello is dialled again only after the back-off.
          Dialer& d = dialers_[static_cast<size_t>(c.dialer)];
          d.connected = false;
          if (c.greeted) {
            d.backoff = kFirstRedial;
            d.next = now;
          }
        }
        it = connections_.erase(it);
        continue;
      }
      if (c.phase != Connection::Phase::kVisit) wake = std::min(wake, c.deadline);
      if (c.phase == Connection::Phase::kVisit && c.toRelay.empty() && !c.relayGone)
        wake = std::min(wake, c.lastQueued + kKeepAliveAfter);
      if (c.linkEnded && !c.doorExited) wake = std::min(wake, now + 1s);
      if (c.doorExited && c.stopped) wake = std::min(wake, now + 1s);
      ++it;
    }
    if (stopping_ && connections_.empty()) return;
    for (Dialer& d : dialers_) {
      if (stopping_ || d.connected || d.fd >= 0) continue;
      if (now >= d.next) Dial(d, now);
      if (!d.connected && d.fd < 0) wake = std::min(wake, d.next);
    }

    std::vector<pollfd> fds;
    std::vector<Watched> watched;
    auto watch = [&](int fd, short events, Role role, int key) {
      fds.push_back({fd, events, 0});
      watched.push_back({role, key});
    };
    if (listener_ >= 0) watch(listener_, POLLIN, kListener, -1);
    watch(signalFd, POLLIN, kSignals, -1);
    for (size_t i = 0; i < dialers_.size(); ++i) {
      if (dialers_[i].fd >= 0) watch(dialers_[i].fd, POLLOUT, kDialer, static_cast<int>(i));
    }
    for (auto& [fd, c] : connections_) {
      short relayEvents = 0;
      if (!c->relayGone && (c->toDoor.size() < kBufferLimit || c->linkEnded)) relayEvents |= POLLIN;
      if (!c->toRelay.empty() && !c->relayGone) relayEvents |= POLLOUT;
      watch(fd, relayEvents, kRelay, fd);
      if (c->link >= 0) {
        short linkEvents = c->fromDoor.size() < kBufferLimit ? POLLIN : 0;
        if (!c->toDoor.empty()) linkEvents |= POLLOUT;
        watch(c->link, linkEvents, kLink, fd);
      }
    }
    auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
    if (poll(fds.data(), fds.size(), static_cast<int>(std::max<int64_t>(timeout, 0))) < 0 &&
        errno != EINTR)
      return;

    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const Watched& w = watched[i];
      if (w.role == kListener) {
        Accept();
        continue;
      }
      if (w.role == kDialer) {
        Dialer& d = dialers_[static_cast<size_t>(w.key)];
        if (d.fd == fds[i].fd) OnDialDone(d);
        continue;
      }
      if (w.role == kSignals) {
        signalfd_siginfo info{};
        while (read(signalFd, &info, sizeof info) == sizeof info) {
          if (info.ssi_signo == SIGCHLD) continue;
          if (!stopping_) Say("stopping; visits in progress end as hang-ups");
          stopping_ = true;
        }
        ReapDoors();
        if (stopping_) {
          if (listener_ >= 0) close(listener_);
          listener_ = -1;
          for (Dialer& d : dialers_) {
            if (d.fd >= 0) close(d.fd);
            d.fd = -1;
          }
          for (auto& [fd, c] : connections_) {
            if (c->phase == Connection::Phase::kHello) Close(*c);
            if (c->phase == Connection::Phase::kVisit) {
              if (c->carrierLost.empty()) c->carrierLost = "the host stopped";
              EndDoorLink(*c);
            }
          }
        }
        continue;
      }
      auto found = connections_.find(w.key);
      if (found == connections_.end() || found->second->closed) continue;
      Connection& c = *found->second;
      if (w.role == kRelay) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) OnRelayReadable(c);
        if (!c.closed && (fds[i].revents & POLLOUT)) Flush(c);
      } else if (c.link == fds[i].fd) {
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) OnLinkReadable(c);
      }
    }
  }
}
