/*
 * Runs the bridge as a single epoll loop that accepts or dials emulators, starts a door for a
 * visit and carries bytes between the two. PrepareDials and Listen come before Run. What a
 * connection should do is decided by its Visit and the Switchboard, which hand back orders; this
 * code does the reads, writes, signals and closes and reports the results to them. After an event
 * or a due timer, CarryOut empties the orders and moves bytes for the connections marked changed.
 * Connections go by an id that is looked up afresh, since a step may have closed one.
 */
#include "bridge/bridge_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "bridge/door_process.h"
#include "bridge/visit_record.h"
#include "platform/door_environment.h"
#include "platform/node_lock.h"
#include "platform/peer_owner.h"

namespace {

// A 64-bit key holds the role in its top 8 bits and the id in the low 56, so one number names both
// in epoll and in the timers: role 3 with id 5 is 0x0300000000000005.
constexpr int kRoleShift = 56;
constexpr uint64_t kIdMask = (uint64_t{1} << kRoleShift) - 1;
constexpr int kReadyAtOnce = 128;

uint64_t Key(uint64_t role, uint64_t id) { return role << kRoleShift | id; }

std::string PeerName(const sockaddr_storage& address) {
  char host[NI_MAXHOST] = "?";
  char service[NI_MAXSERV] = "?";
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
              service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
  return std::string(host) + ":" + service;
}

Now ReadClocks() { return {BridgeClock::now(), std::time(nullptr)}; }

// recv, and in *arrived when the last of the bytes reached this host, from the kernel's
// time of them (the wall clock's, taken back to the steady one); left as it is without it.
ssize_t ReceiveTimed(int fd, char* buffer, size_t size, const Now& now,
                     BridgeClock::time_point* arrived) {
  iovec data{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(fd, &message, 0);
  if (got <= 0) return got;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec when{};
    std::memcpy(&when, CMSG_DATA(c), sizeof when);
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    // The parts may differ in sign and still add up: 5.1 s less 3.9 s is 2 s and -0.8 s, an age of
    // 1.2 s, so the bytes are dated 1.2 s before now.at. A wall clock set back can give an age of
    // zero or less, and *arrived then stays.
    const auto age = std::chrono::seconds(wall.tv_sec - when.tv_sec) +
                     std::chrono::nanoseconds(wall.tv_nsec - when.tv_nsec);
    if (age > BridgeClock::duration::zero())
      *arrived = now.at - std::chrono::duration_cast<BridgeClock::duration>(age);
  }
  return got;
}

std::set<uid_t> WithOwnUser(std::set<uid_t> users) {
  users.insert(geteuid());
  return users;
}

// The numeric address of the other end of a connection.
std::string OtherEnd(int fd) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "?";
  return PeerAddress(address);
}

}  // namespace

BridgeServer::BridgeServer(const BridgeOptions& options, const std::set<uid_t>& users,
                           const std::string& door, FileSystem& files, BridgeLog& log)
    : options_(options),
      door_(door),
      files_(files),
      log_(log),
      guard_(WithOwnUser(users), options.allowRemotes) {}

// Every descriptor is an OwnedFd: the members close them.
BridgeServer::~BridgeServer() = default;

// Resolves every host to dial once, before the loop, because getaddrinfo can block. The address
// list is kept whole for the Dialer to work through; one name that does not resolve fails the
// call.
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
    std::vector<Dialer::Address> addresses;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
      Dialer::Address address;
      std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
      address.size = a->ai_addrlen;
      addresses.push_back(address);
    }
    freeaddrinfo(found);
    dialers_.emplace_back(dial.Text(), std::move(addresses), dial.what);
    // Grows in step with dialers_: the same index names a dialer and its connection attempt under
    // way, if there is one.
    dialling_.emplace_back();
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
  OwnedFd fd(socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  int yes = 1;
  // A board's emulators may all dial at once (every node booted together): the kernel keeps
  // each connection until it is accepted. A short queue would drop the rest's first tries,
  // which their kernels make again only after a second, then three.
  bool ok = fd.open() && setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
            bind(fd.get(), found->ai_addr, found->ai_addrlen) == 0 &&
            listen(fd.get(), SOMAXCONN) == 0;
  freeaddrinfo(found);
  if (!ok) {
    *error = "cannot listen on " + options_.bind + " port " + service + ": " + std::strerror(errno);
    return false;
  }
  // Port 0 lets the kernel choose, so the real port is read back from the socket, where it stands
  // in network byte order.
  sockaddr_storage bound{};
  socklen_t size = sizeof bound;
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &size);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  listener_ = std::move(fd);
  return true;
}

void BridgeServer::Say(const std::string& line) { log_.Line(line); }

// ---------------------------------------------------------------- the loop

void BridgeServer::Run(int signalFd) {
  epoll_ = OwnedFd(epoll_create1(EPOLL_CLOEXEC));
  timer_ = OwnedFd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  Watched signals;
  Watch(signalFd, kSignals, 0, &signals, EPOLLIN);
  Watched timer;
  Watch(timer_.get(), kTimer, 0, &timer, EPOLLIN);
  if (listener_.open()) {
    Watched listener;
    Watch(listener_.get(), kListener, 0, &listener, EPOLLIN);
  }
  const Now start = ReadClocks();
  for (size_t d = 0; d < dialers_.size(); ++d) DialWhenDue(d, start);
  CarryOut(start);
  epoll_event ready[kReadyAtOnce];
  for (;;) {
    // After a stop the loop runs on until the last connection is gone, so that doors still running
    // can end and be reaped.
    if (stopping_ && switchboard_.empty()) return;
    ArmTimer();
    const int count = epoll_wait(epoll_.get(), ready, kReadyAtOnce, -1);
    if (count < 0 && errno != EINTR) return;
    const Now now = ReadClocks();
    for (int i = 0; i < count; ++i) {
      OnReady(ready[i].data.u64, ready[i].events, signalFd, now);
      // Carried out after each event, not after the batch, so the next event meets the state this
      // one led to. An event for a connection closed meanwhile finds no such id, as ids are
      // counted up and not used twice.
      CarryOut(now);
    }
    for (uint64_t key : timers_.Due(now.at)) {
      const uint64_t id = key & kIdMask;
      if (key >> kRoleShift == kDialling) {
        DialWhenDue(id, now);
      } else if (switchboard_.has(id)) {
        switchboard_.Apply(id, switchboard_.connection(id).visit.Tick(now), now);
      }
      CarryOut(now);
    }
  }
}

// Sets one kernel timer for the earliest of the deadlines and skips the system call when that has
// not moved. With no deadline, the zero value stays, which disarms the timer.
void BridgeServer::ArmTimer() {
  const BridgeClock::time_point next = timers_.Next();
  if (next == timerSetFor_) return;
  itimerspec when{};
  if (next != BridgeClock::time_point::max()) {
    // Absolute on the monotonic clock, which steady_clock reads; never 0, which disarms.
    const auto ns = std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count());
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
  timerSetFor_ = next;
}

// Adds the descriptor the first time and modifies it after that. Unchanged events make no system
// call, so Rewatch can run after each move of bytes at little cost.
void BridgeServer::Watch(int fd, Role role, uint64_t id, Watched* watched, uint32_t wanted) {
  if (watched->added && watched->events == wanted) return;
  epoll_event event{};
  event.events = wanted;
  event.data.u64 = Key(role, id);
  epoll_ctl(epoll_.get(), watched->added ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
  *watched = {true, wanted};
}

void BridgeServer::Unwatch(int fd, Watched* watched) {
  if (watched->added) epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);
  *watched = {};
}

void BridgeServer::OnReady(uint64_t key, uint32_t events, int signalFd, const Now& now) {
  const uint64_t id = key & kIdMask;
  switch (key >> kRoleShift) {
    case kListener:
      return Accept(now);
    case kSignals:
      return OnSignals(signalFd, now);
    case kTimer: {
      // Read to clear it; once it has fired, the next wait sets it again.
      for (uint64_t expiries = 0; read(timer_.get(), &expiries, sizeof expiries) > 0;) {
      }
      // A timer that has fired is disarmed, which is the state max stands for. Left at the old
      // time, ArmTimer would take an equal deadline as already set and the loop could sleep past
      // it.
      timerSetFor_ = BridgeClock::time_point::max();
      return;
    }
    case kDialling:
      return OnDialDone(id, now);
    case kRelay:
      // A hang-up is read too, whatever is wanted: what it reads is the end.
      if (Serving(id) && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadRelay(id, now);
      if (Serving(id) && (events & EPOLLOUT)) FlushRelay(id, now);
      return;
    case kLink:
      // The door's program runs before it writes anything: its start is told first.
      if (Serving(id)) TakeDoorRun(id, now);
      // Serving is asked again before each step, because the step before it can change or end what
      // the next one would use.
      if (Serving(id) && (events & (EPOLLIN | EPOLLHUP | EPOLLERR))) ReadLink(id, false, now);
      if (Serving(id) && (events & EPOLLOUT) && WriteDoor(id)) switchboard_.Changed(id);
      return;
    case kErrors:
      if (Serving(id)) TakeDoorRun(id, now);
      if (switchboard_.find(id) && !ReadErrors(id)) CloseErrors(id);
      return;
    case kDoorRunning:
      if (Serving(id)) TakeDoorRun(id, now);
      return;
  }
}

// Carrying an order may raise further orders or changes, so it goes round until both lists are
// empty. Both are taken out first, so that what is added meanwhile waits for the next round and
// does not disturb these loops.
void BridgeServer::CarryOut(const Now& now) {
  for (;;) {
    std::vector<Order> orders = switchboard_.TakeOrders();
    std::vector<uint64_t> changed = switchboard_.TakeChanged();
    if (orders.empty() && changed.empty()) return;
    for (const Order& order : orders) Carry(order, now);
    for (uint64_t id : changed) {
      MoveBytes(id, now);
      Rewatch(id);
    }
  }
}

void BridgeServer::Carry(const Order& order, const Now& now) {
  if (order.kind == Order::Kind::kLog) return Say(order.text);
  // A connection may have been closed by an earlier order of the same round; later orders for it
  // are dropped.
  Connection* found = switchboard_.find(order.connection);
  if (found == nullptr) return;
  Connection& c = *found;
  switch (order.kind) {
    case Order::Kind::kHello:
      return Answer(order, now);
    case Order::Kind::kNoCarrier:
      return switchboard_.NoCarrier(order.connection, order,
                                    PlanVisit(order.text, options_.drives, files_), now);
    case Order::Kind::kStartDoor:
      if (!switchboard_.has(order.connection)) return;
      return switchboard_.DoorStarting(
          order.connection,
          StartDoorFor(order.connection, switchboard_.visit(order.connection).plan()), now);
    case Order::Kind::kSignalDoor:
      // The minus sign signals the process group that bears the door's number. Without the test,
      // -1 (no door) would turn into process 1, and 0 into the bridge's own group.
      if (c.door > 0) kill(-c.door, order.number);
      return;
    case Order::Kind::kCloseLink:
      return CloseLink(order.connection);
    case Order::Kind::kHandBack:
      // The door reads the end of this pipe as INFO.<node> being LORD's again.
      return CloseHandBack(order.connection);
    case Order::Kind::kShutDown:
      // Closes the sending half: the emulator reads an end after the bytes already sent, while
      // what it still sends can be read.
      if (c.relayOpen) shutdown(c.fd.get(), SHUT_WR);
      return;
    case Order::Kind::kClose:
      return CloseConnection(order.connection, order.greeted, now);
    default:
      return;
  }
}

void BridgeServer::MoveBytes(uint64_t id, const Now& now) {
  FlushRelay(id, now);
  WriteDoor(id);
}

// The hello's plan from the set-up's files and, for a node no visit here holds, its lock and
// the record of a visit whose end no bridge saw.
void BridgeServer::Answer(const Order& hello, const Now& now) {
  const PlanResult planned = PlanVisit(hello.text, options_.drives, files_);
  Switchboard::NodeLook look;
  // The lock and the record are looked at only for a node free here: for a taken one they could
  // tell of this bridge's own visit. A refused plan skips both and goes on with an empty look.
  if (!planned.refused && !switchboard_.NodeTaken(planned.plan.node)) {
    const VisitPlan& plan = planned.plan;
    look.lockHeld = !plan.nodesDir.empty() && NodeLockHeld(plan.nodesDir, plan.node);
    look.record = TakeVisitRecord(plan.nodesDir, plan.node);
  }
  switchboard_.Answer(hello.connection, hello, planned, look, now);
}

// What epoll watches and the timer follow the visit's wants, its bytes and its deadline.
void BridgeServer::Rewatch(uint64_t id) {
  if (!Serving(id)) return;
  Connection& c = switchboard_.connection(id);
  const Visit& visit = c.visit;
  if (c.relayOpen) {
    // EPOLLOUT is asked for only while bytes wait, as a writable socket would otherwise wake the
    // loop without end. Leaving out EPOLLIN when the visit wants nothing lets the kernel's buffer
    // fill and slows the sender.
    Watch(c.fd.get(), kRelay, id, &c.relay,
          (visit.WantsRelayBytes() ? EPOLLIN : 0u) | (visit.ToRelay().empty() ? 0u : EPOLLOUT));
  }
  if (c.link.open()) {
    Watch(c.link.get(), kLink, id, &c.linkWatch,
          (visit.WantsDoorBytes() ? EPOLLIN : 0u) | (visit.ToDoor().empty() ? 0u : EPOLLOUT));
  }
  // The deadline belongs to the visit and is kept under the relay's key, whatever descriptors are
  // open; CloseConnection disarms the same key.
  timers_.Arm(Key(kRelay, id), visit.Deadline());
}

// ---------------------------------------------------------------- connections

bool BridgeServer::Serving(uint64_t id) const { return switchboard_.has(id); }

void BridgeServer::Accept(const Now& now) {
  for (;;) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    OwnedFd fd(accept4(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size,
                       SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.open()) return;  // EAGAIN: all taken; anything else is the caller's loss
    // Only the board's emulators: another user's connection is not read at all, and does
    // not count against any share.
    const PeerGuard::Verdict verdict =
        guard_.Admit(LocalPeerOwner(fd.get()), PeerAddress(address), now.at);
    if (!verdict.admitted) {
      if (!verdict.log.empty()) Say(verdict.log);
      continue;
    }
    const uint64_t id = nextId_++;
    // The guard's key is kept with the connection so that CloseConnection can release it; the -1
    // below marks a connection that was not dialled.
    switchboard_.Open(id, PeerName(address), false, now).guardKey = verdict.key;
    AddConnection(id, std::move(fd), -1);
  }
}

void BridgeServer::AddConnection(uint64_t id, OwnedFd fd, int dialer) {
  Connection& c = switchboard_.connection(id);
  c.fd = std::move(fd);
  c.dialer = dialer;
  // The kernel's time of what comes tells how long it waited for a host that was held up.
  const int on = 1;
  setsockopt(c.fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  Watch(c.fd.get(), kRelay, id, &c.relay, EPOLLIN);
}

// Undoes what Open, AddConnection and StartDoorFor set up. The watched descriptors leave epoll
// before they close, and Erase comes after the last use of c, which refers to what it erases; the
// dialer's index is copied out first. A dialled connection then goes back to its Dialer, which
// sets when the next try is due.
void BridgeServer::CloseConnection(uint64_t id, bool greeted, const Now& now) {
  Connection& c = switchboard_.connection(id);
  CloseLink(id);
  CloseErrors(id);
  CloseHandBack(id);
  CloseWatched(&c.running, &c.runningWatch);
  CloseWatched(&c.fd, &c.relay);
  timers_.Disarm(Key(kRelay, id));
  const int dialer = c.dialer;
  if (!c.guardKey.empty()) guard_.Release(c.guardKey);
  switchboard_.Erase(id);
  if (dialer < 0) return;
  dialers_[static_cast<size_t>(dialer)].Closed(greeted, now.at);
  DialWhenDue(static_cast<size_t>(dialer), now);
}

void BridgeServer::ReadRelay(uint64_t id, const Now& now) {
  Connection& c = switchboard_.connection(id);
  BridgeClock::time_point arrived = now.at;
  const ssize_t got = ReceiveTimed(c.fd.get(), buffer_, sizeof buffer_, now, &arrived);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) return RelayGone(id, now);
  // Dialled clears ownerKnown, so c.dialer is a valid index here. The check runs once, before the
  // first bytes reach the visit; on refusal they are dropped and the Dialer is told of a failure.
  if (!c.ownerKnown) {
    // Nothing of a listener that is not the board's emulator is taken, nothing sent to it.
    if (std::string why = guard_.Reached(LocalPeerOwner(c.fd.get()), OtherEnd(c.fd.get()));
        !why.empty()) {
      DialRefused(static_cast<size_t>(c.dialer), why, now);
      return RelayGone(id, now);
    }
    c.ownerKnown = true;
  }
  std::vector<Order> orders =
      c.visit.FromRelay(std::string_view(buffer_, static_cast<size_t>(got)), now, arrived);
  if (!orders.empty()) return switchboard_.Apply(id, std::move(orders), now);
  // A key asks for nothing but its bytes moved: they go to the door at once.
  MoveBytes(id, now);
  Rewatch(id);
}

void BridgeServer::FlushRelay(uint64_t id, const Now& now) {
  if (!Serving(id)) return;
  Connection& c = switchboard_.connection(id);
  const std::string_view pending = c.visit.ToRelay();
  if (!c.relayOpen || pending.empty()) return;
  ssize_t sent;
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of SIGPIPE, which by
  // default ends the process. A full socket leaves the bytes with the visit, and Rewatch then
  // waits for EPOLLOUT; a partial send reports just what went.
  do sent = send(c.fd.get(), pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  while (sent < 0 && errno == EINTR);
  if (sent < 0 && errno == EAGAIN) return;
  if (sent < 0) return RelayGone(id, now);
  switchboard_.Apply(id, c.visit.RelayTook(static_cast<size_t>(sent), now), now);
}

void BridgeServer::RelayGone(uint64_t id, const Now& now) {
  Connection& c = switchboard_.connection(id);
  // Nothing more is read or written there; a hang-up must not wake the loop again.
  Unwatch(c.fd.get(), &c.relay);
  // The descriptor stays open until CloseConnection; this flag is what keeps FlushRelay, Rewatch
  // and the shutdown order from using it.
  c.relayOpen = false;
  switchboard_.Apply(id, c.visit.RelayGone(now), now);
}

// ---------------------------------------------------------------- doors

std::string BridgeServer::StartDoorFor(uint64_t id, const VisitPlan& plan) {
  DoorProcess door = StartDoor(door_, plan.args, plan.lordDir,
                               {std::string(kDriveMapVariable) + "=" + options_.drives.Text(),
                                std::string(kLinkVariable) + "=" + kRelayLink});
  if (door.pid < 0) return door.error;
  Connection& c = switchboard_.connection(id);
  c.door = door.pid;
  c.link = std::move(door.link);
  c.errors = std::move(door.errors);
  c.running = std::move(door.running);
  c.handBack = std::move(door.handBack);
  c.doorLog = DoorLog();
  doors_[door.pid] = id;
  Watch(c.link.get(), kLink, id, &c.linkWatch, EPOLLIN);
  Watch(c.errors.get(), kErrors, id, &c.errorsWatch, EPOLLIN);
  // Not waited for here: under load a new process may wait long for a processor, and the
  // loop goes on serving every other visit meanwhile.
  Watch(c.running.get(), kDoorRunning, id, &c.runningWatch, EPOLLIN);
  return "";
}

// Settles once whether the door's program came to run. False means that nothing is known yet or
// that it could not start. Closing the descriptor makes later calls return at once, so the record
// is written and DoorRan told a single time.
bool BridgeServer::TakeDoorRun(uint64_t id, const Now& now) {
  Connection& c = switchboard_.connection(id);
  if (!c.running.open()) return true;
  int error = 0;
  const DoorRun run = ReadDoorRun(c.running.get(), &error);
  if (run == DoorRun::kNotYet) return false;
  CloseWatched(&c.running, &c.runningWatch);
  if (run == DoorRun::kRunning) {
    const Visit& visit = switchboard_.visit(id);
    WriteVisitRecord(visit.plan().nodesDir, visit.plan().node, visit.plan().player, visit.peer(),
                     now.wall);
    switchboard_.DoorRan(id, "", now);
    return true;
  }
  // The process ends at once; its exit is nobody's visit.
  doors_.erase(c.door);
  // With its entry in doors_ gone, Reap skips this process when it exits, and -1 keeps a later
  // signal order from going to its number.
  c.door = -1;
  CloseLink(id);
  CloseErrors(id);
  CloseHandBack(id);
  switchboard_.DoorRan(id,
                       "cannot run " + door_ + " in " + switchboard_.visit(id).plan().lordDir +
                           ": " + std::strerror(error),
                       now);
  return false;
}

// With all false it does what suits one event: the first bytes read end the call, as orders or
// moved on at once. With all true it reads until the link ends or is empty, as Reap needs to
// collect what an ended door left behind.
void BridgeServer::ReadLink(uint64_t id, bool all, const Now& now) {
  while (Serving(id) && switchboard_.connection(id).link.open()) {
    const ssize_t got = read(switchboard_.connection(id).link.get(), buffer_, sizeof buffer_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // The door hung up (or ended): nothing more comes from it.
      CloseLink(id);
      switchboard_.connection(id).visit.LinkClosed();
      return switchboard_.Changed(id);
    }
    Visit& visit = switchboard_.connection(id).visit;
    std::vector<Order> orders =
        visit.FromDoor(std::string_view(buffer_, static_cast<size_t>(got)), now);
    // A door still running is read again when the relay has room; an ended one to the end.
    if (all || !orders.empty()) {
      switchboard_.Apply(id, std::move(orders), now);
      if (!all) return;
      continue;
    }
    // The door's answer to a key asks for nothing but its bytes moved: they go out at once.
    MoveBytes(id, now);
    return Rewatch(id);
  }
}

bool BridgeServer::WriteDoor(uint64_t id) {
  if (!Serving(id)) return false;
  Connection& c = switchboard_.connection(id);
  const std::string_view pending = c.visit.ToDoor();
  if (!c.link.open() || pending.empty()) return false;
  const ssize_t wrote = write(c.link.get(), pending.data(), pending.size());
  if (wrote > 0)
    c.visit.DoorTook(static_cast<size_t>(wrote));
  else if (wrote < 0 && errno != EAGAIN && errno != EINTR)
    c.visit.DoorRefused();
  else
    return false;
  return true;
}

// Returns true while another read may bring more, which is what Reap's loop turns on; it is false
// at the end, on an error and when the pipe is empty.
bool BridgeServer::ReadErrors(uint64_t id) {
  Connection& c = switchboard_.connection(id);
  if (!c.errors.open()) return false;
  const ssize_t got = read(c.errors.get(), buffer_, sizeof buffer_);
  if (got < 0 && errno == EINTR) return true;
  if (got < 0) return false;  // EAGAIN: nothing more for now
  std::vector<std::string> lines =
      c.doorLog.Take(std::string_view(buffer_, static_cast<size_t>(got)));
  if (got == 0) {
    if (std::optional<std::string> rest = c.doorLog.Rest()) lines.push_back(*rest);
  }
  const int node = switchboard_.has(id) ? switchboard_.visit(id).node() : 0;
  for (const std::string& line : lines) {
    Say("node " + std::to_string(node) + ": " + line);
    if (std::optional<std::string> ending = DoorLog::Ending(line)) c.visit.DoorTold(*ending);
  }
  return got > 0;
}

void BridgeServer::CloseErrors(uint64_t id) {
  Connection& c = switchboard_.connection(id);
  CloseWatched(&c.errors, &c.errorsWatch);
}

void BridgeServer::CloseLink(uint64_t id) {
  Connection& c = switchboard_.connection(id);
  CloseWatched(&c.link, &c.linkWatch);
}

void BridgeServer::CloseHandBack(uint64_t id) { switchboard_.connection(id).handBack.Close(); }

void BridgeServer::CloseWatched(OwnedFd* fd, Watched* watched) {
  if (!fd->open()) return;
  Unwatch(fd->get(), watched);
  fd->Close();
}

void BridgeServer::Reap(const Now& now) {
  int status = 0;
  // One SIGCHLD can stand for several children, so it goes on until none is left to reap; WNOHANG
  // keeps it from blocking on doors still running.
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    auto found = doors_.find(pid);
    if (found == doors_.end()) continue;
    const uint64_t id = found->second;
    doors_.erase(found);
    if (!Serving(id)) continue;
    // A door that ended before its start was seen: the start is told first.
    if (!TakeDoorRun(id, now) || !Serving(id)) continue;
    // The process id is free for reuse once reaped, so it is forgotten before anything else; a
    // signal order could otherwise reach a stranger.
    switchboard_.connection(id).door = -1;
    CloseHandBack(id);
    // Everything it wrote is in the link and the pipe now; take it before the end goes out.
    ReadLink(id, true, now);
    while (Serving(id) && ReadErrors(id)) {
    }
    if (Serving(id)) CloseErrors(id);
    const VisitPlan& plan = switchboard_.visit(id).plan();
    RemoveVisitRecord(plan.nodesDir, plan.node);
    switchboard_.Apply(id, switchboard_.connection(id).visit.DoorExited(status, now), now);
  }
}

// ---------------------------------------------------------------- signals

void BridgeServer::OnSignals(int signalFd, const Now& now) {
  bool stop = false;
  signalfd_siginfo info{};
  // Any signal but SIGCHLD asks for a stop. The descriptor is read empty first, and doors that
  // have ended are reaped before StopServing, so their visits end by the door's own exit and not
  // as hang-ups.
  while (read(signalFd, &info, sizeof info) == sizeof info)
    stop = stop || info.ssi_signo != SIGCHLD;
  Reap(now);
  if (stop && !stopping_) StopServing(now);
}

void BridgeServer::StopServing(const Now& now) {
  Say("stopping; visits in progress end as hang-ups");
  stopping_ = true;
  if (listener_.open()) {
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, listener_.get(), nullptr);
    listener_.Close();
  }
  // The dialers are stopped and attempts under way dropped, so no new connection comes from here.
  // Visits are left to switchboard_.Stop, and Run returns when they are gone.
  for (size_t d = 0; d < dialers_.size(); ++d) {
    dialers_[d].Stop();
    if (!dialling_[d].open()) continue;
    epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, dialling_[d].get(), nullptr);
    dialling_[d].Close();
  }
  switchboard_.Stop(now);
}

// ---------------------------------------------------------------- dialling

void BridgeServer::DialWhenDue(size_t dialer, const Now& now) {
  Dialer& d = dialers_[dialer];
  // Goes round while a try is due now: an attempt that fails at once may leave the next one due in
  // the same call. One that connects or is under way ends the loop, and the timer is armed with
  // whatever Due says then.
  while (d.Due() <= now.at) {
    const Dialer::Address& to = d.Dial(now.at);
    OwnedFd fd(socket(to.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.open()) {
      DialFailed(dialer, errno, now);
      continue;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&to.address), to.size) == 0) {
      Dialled(dialer, std::move(fd), now);
      break;
    }
    if (errno == EINPROGRESS) {
      Watched watched;
      // A connect under way wakes the loop once it is settled, for good or ill; OnDialDone then
      // asks the socket which.
      Watch(fd.get(), kDialling, dialer, &watched, EPOLLOUT);
      dialling_[dialer] = std::move(fd);
      break;
    }
    // Kept before Close, which may overwrite errno.
    const int failure = errno;
    fd.Close();
    DialFailed(dialer, failure, now);
  }
  timers_.Arm(Key(kDialling, dialer), d.Due());
}

void BridgeServer::OnDialDone(size_t dialer, const Now& now) {
  OwnedFd fd = std::move(dialling_[dialer]);
  if (!fd.open()) return;
  // It must leave epoll here: AddConnection adds the same descriptor under its relay key, and
  // epoll refuses to add one it still holds.
  epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd.get(), nullptr);
  int failure = 0;
  socklen_t size = sizeof failure;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
  if (failure == 0) return Dialled(dialer, std::move(fd), now);
  fd.Close();
  DialFailed(dialer, failure, now);
  DialWhenDue(dialer, now);
}

void BridgeServer::Dialled(size_t dialer, OwnedFd fd, const Now& now) {
  Dialer& d = dialers_[dialer];
  if (std::optional<std::string> line = d.Reached()) Say(*line);
  const uint64_t id = nextId_++;
  switchboard_.Open(id, d.name(), true, now);
  AddConnection(id, std::move(fd), static_cast<int>(dialer));
  // Whose listener it is, the kernel tells once the other end has taken the connection
  // for its own: by the time its first bytes come.
  switchboard_.connection(id).ownerKnown = false;
}

void BridgeServer::DialFailed(size_t dialer, int error, const Now& now) {
  DialRefused(dialer, std::strerror(error), now);
}

// Shared by failed connects and by a listener whose owner ReadRelay turned away. Failed decides
// whether there is a line to log, so a failure may pass in silence.
void BridgeServer::DialRefused(size_t dialer, const std::string& why, const Now& now) {
  if (std::optional<std::string> line = dialers_[dialer].Failed(why, now.at)) Say(*line);
}
