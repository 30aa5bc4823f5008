#include "platform/stdio_fossil.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/hang_up.h"

namespace {

constexpr size_t kOutputLimit = 4096;
constexpr uint16_t kTransmitterReady = 0x2000;  // AH bit 5: room in the output buffer
constexpr uint16_t kTransmitterEmpty = 0x4000;  // AH bit 6: nothing left to send
constexpr uint16_t kAlwaysSet = 0x0008;         // AL bit 3, set by every FOSSIL driver

// Echo and suppress-go-ahead put the caller's client in character mode; binary is allowed
// when asked for. Everything else is refused.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

enum class Kind { kPipes, kTerminal, kSocket };

// Where the caller's bytes stand in telnet's framing, followed as libtelnet follows it.
enum class Framing { kData, kCommand, kOption, kSubOption, kSubData, kSubCommand };

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

// The door acts on no subnegotiation, but libtelnet parses several on its own, agreed or
// not: a COMPRESS2 one from the peer switches it to inflating all further input (only a
// server compresses, and the door never agreed), and its MSSP parser has been reported to
// read past its buffer. Every subnegotiation the caller sends is given an option nobody
// negotiates, so libtelnet only frames it, the door ignores it, and the keys after it stay
// keys.
void MakeSubnegotiationsInert(char* bytes, size_t size, Framing& framing) {
  for (size_t i = 0; i < size; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    switch (framing) {
      case Framing::kData:
        if (c == kIac) framing = Framing::kCommand;
        break;
      case Framing::kSubData:
        if (c == kIac) framing = Framing::kSubCommand;
        break;
      case Framing::kOption:
        framing = Framing::kData;
        break;
      case Framing::kSubOption:
        bytes[i] = static_cast<char>(TELNET_TELOPT_EXOPL);
        framing = Framing::kSubData;
        break;
      case Framing::kSubCommand:
        // IAC IAC is a data byte of the subnegotiation; anything but SE is taken as a
        // command of its own.
        if (c == kIac) {
          framing = Framing::kSubData;
          break;
        }
        [[fallthrough]];
      case Framing::kCommand:
        framing = c == kSb                   ? Framing::kSubOption
                  : c >= kWill && c <= kDont ? Framing::kOption
                                             : Framing::kData;
        break;
    }
  }
}

bool IsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool IsSocket(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

int64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A pipe or a device can keep a write waiting; a regular file never does.
bool CanBlock(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode));
}

bool IsNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

// A descriptor of its own for the same pipe or terminal, that never blocks: the BBS's own
// description of the stream keeps its flags. -1 when the stream cannot be opened again (a
// terminal or pipe of another user).
int OpenNonBlocking(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

sigset_t AlarmSignal() {
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  return alarm;
}

// Only interrupts: a write to a stream that blocks returns what it wrote so far.
void OnWriteTick(int) {}

// How often a write that blocks is interrupted to look at the stall limit.
int TickMilliseconds(int stallLimitMs) { return std::clamp(stallLimitMs / 4, 1, 1000); }

}  // namespace

struct StdioFossil::State {
  State(int inFd, int outFd, int stallLimit) : in(inFd), out(outFd), stallLimitMs(stallLimit) {}

  int in;
  int out;
  bool active = false;  // from 04h to 05h
  Kind kind = Kind::kPipes;
  bool outSocket = false;
  int outNonBlocking = -1;  // for pipes and terminals
  // The output is watched apart from the input (a pipe's reader can go while its writer
  // waits for keys).
  bool outWatched = false;
  // A stream that blocks and could not be opened again without blocking: its writes are
  // interrupted every tick by a timer of the door's thread.
  bool writeTicks = false;
  timer_t writeTicker{};
  struct sigaction formerAlarm {};
  bool alarmWasBlocked = false;
  int formerNoDelay = -1;  // TCP_NODELAY as the BBS had it; -1 when not a TCP socket
  int stallLimitMs;
  bool transparent = false;
  bool lost = false;
  // The connection was found to hold nothing more since the door last waited (08h), so a
  // status needs no look at it.
  bool inputLooked = false;
  telnet_t* telnet = nullptr;
  bool lastWasCr = false;
  Framing framing = Framing::kData;
  std::string output;
  std::deque<uint8_t> input;
  termios formerTerminal{};
  bool rawTerminal = false;
  int wakeRead = -1;
  int wakeWrite = -1;
  int epollFd = -1;
  struct sigaction formerPipe {};

  bool Carrier() const { return active && !lost && !HangUpSignalled(); }
  uint16_t StatusBits() const;
  uint16_t Initialize();
  void Deinitialize();
  void StartTerminal();
  void StartWaking();
  void StartSignals();
  void StartTelnet();
  void StartWriting();
  void StartWriteTicks();
  void StopWriteTicks();
  void ArmWriteTicks(bool on);
  uint16_t Status();
  uint16_t Receive();
  void Transmit(uint8_t character);
  uint16_t TransmitBlock(const char* bytes, uint16_t count);
  void Flush();
  void HangUp();
  void Lose();
  void WaitFor(int fd, short events, int timeoutMilliseconds = -1);
  ssize_t WriteSome(const char* bytes, size_t size);
  void Look();
  void Pull();
  void Decode(const char* bytes, size_t size);
  static void OnTelnet(telnet_t*, telnet_event_t* event, void* self);
};

uint16_t StdioFossil::State::StatusBits() const {
  if (!active) return 0;
  uint16_t status = kAlwaysSet;
  if (!input.empty()) status |= fossil::kReceiveReady;
  if (output.size() < kOutputLimit) status |= kTransmitterReady;
  if (output.empty()) status |= kTransmitterEmpty;
  if (Carrier()) status |= fossil::kCarrierDetect;
  return status;
}

uint16_t StdioFossil::State::Initialize() {
  if (active) return fossil::kSignature;
  if (!IsOpen(in) || !IsOpen(out)) return 0;
  active = true;
  lost = false;
  inputLooked = false;
  lastWasCr = false;
  framing = Framing::kData;
  kind = IsSocket(in) ? Kind::kSocket : isatty(in) ? Kind::kTerminal : Kind::kPipes;
  StartWaking();
  StartSignals();
  StartWriting();
  if (kind == Kind::kTerminal) StartTerminal();
  if (kind == Kind::kSocket && !transparent) StartTelnet();
  return fossil::kSignature;
}

void StdioFossil::State::StartTerminal() {
  if (tcgetattr(in, &formerTerminal) != 0) return;
  termios raw = formerTerminal;
  cfmakeraw(&raw);
  rawTerminal = tcsetattr(in, TCSANOW, &raw) == 0;
}

// The wait descriptor also wakes up on a hang-up signal or a lost connection, so the door
// never sleeps through one.
void StdioFossil::State::StartWaking() {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    wakeRead = ends[0];
    wakeWrite = ends[1];
    SetHangUpAlsoWakes(wakeWrite);
  }
  epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd < 0) return;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = in;
  bool watched = epoll_ctl(epollFd, EPOLL_CTL_ADD, in, &event) == 0;
  event.data.fd = wakeRead;
  if (!watched || wakeRead < 0 || epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeRead, &event) != 0) {
    // Input that epoll cannot watch (a regular file, /dev/null) is always readable anyway.
    close(epollFd);
    epollFd = -1;
    return;
  }
  // For its errors and hang-up only: a stream merely writable must not wake the wait. A
  // socket's hang-up shows on its input.
  if (out != in && !IsSocket(out)) {
    epoll_event gone{};
    gone.data.fd = out;
    outWatched = epoll_ctl(epollFd, EPOLL_CTL_ADD, out, &gone) == 0;
  }
}

// The hang-up signals are the program's own (platform/hang_up.h), caught from its start.
void StdioFossil::State::StartSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &formerPipe);
}

// Output never blocks the door: a caller who stops reading is waited for with a deadline.
// A screen goes out in one piece, not held back waiting for the caller's acknowledgement.
void StdioFossil::State::StartWriting() {
  outSocket = IsSocket(out);
  if (!outSocket) {
    if (!CanBlock(out) || IsNonBlocking(out)) return;
    outNonBlocking = OpenNonBlocking(out);
    if (outNonBlocking < 0) StartWriteTicks();
    return;
  }
  int noDelay = 0;
  socklen_t size = sizeof noDelay;
  if (getsockopt(out, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size) != 0) return;  // not TCP
  formerNoDelay = noDelay;
  int on = 1;
  setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The timer's signal goes to this thread, which writes, and restarts no write it interrupts.
void StdioFossil::State::StartWriteTicks() {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which glibc does not name
  if (timer_create(CLOCK_MONOTONIC, &event, &writeTicker) != 0) return;
  struct sigaction tick {};
  tick.sa_handler = OnWriteTick;
  sigemptyset(&tick.sa_mask);
  tick.sa_flags = 0;
  sigaction(SIGALRM, &tick, &formerAlarm);
  const sigset_t alarm = AlarmSignal();
  sigset_t former;
  pthread_sigmask(SIG_UNBLOCK, &alarm, &former);
  alarmWasBlocked = sigismember(&former, SIGALRM) == 1;
  writeTicks = true;
}

void StdioFossil::State::StopWriteTicks() {
  if (!writeTicks) return;
  timer_delete(writeTicker);
  const sigset_t alarm = AlarmSignal();
  if (alarmWasBlocked) pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
  sigaction(SIGALRM, &formerAlarm, nullptr);
  writeTicks = false;
}

void StdioFossil::State::ArmWriteTicks(bool on) {
  const long tick = on ? TickMilliseconds(stallLimitMs) : 0;
  const timespec every = {tick / 1000, tick % 1000 * 1000000};
  const itimerspec setting = {every, every};
  timer_settime(writeTicker, 0, &setting, nullptr);
}

void StdioFossil::State::StartTelnet() {
  telnet = telnet_init(kTelnetOptions, OnTelnet, 0, this);
  if (telnet == nullptr) return;
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_SGA);
  Flush();
}

void StdioFossil::State::Deinitialize() {
  if (!active) return;
  Flush();
  if (rawTerminal) tcsetattr(in, TCSANOW, &formerTerminal);
  rawTerminal = false;
  if (formerNoDelay >= 0) setsockopt(out, IPPROTO_TCP, TCP_NODELAY, &formerNoDelay, sizeof(int));
  formerNoDelay = -1;
  sigaction(SIGPIPE, &formerPipe, nullptr);
  StopWriteTicks();
  outWatched = false;
  SetHangUpAlsoWakes(-1);
  for (int* fd : {&epollFd, &wakeRead, &wakeWrite, &outNonBlocking}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (telnet != nullptr) telnet_free(telnet);
  telnet = nullptr;
  input.clear();
  output.clear();
  active = false;
}

void StdioFossil::State::Lose() {
  lost = true;
  output.clear();
  if (wakeWrite >= 0) {
    char byte = 1;
    if (write(wakeWrite, &byte, 1) < 0) {
      // A full wake pipe is already readable.
    }
  }
}

void StdioFossil::State::OnTelnet(telnet_t*, telnet_event_t* event, void* self) {
  State& state = *static_cast<State*>(self);
  if (event->type == TELNET_EV_DATA) state.Decode(event->data.buffer, event->data.size);
  if (event->type == TELNET_EV_SEND) state.output.append(event->data.buffer, event->data.size);
}

// A telnet client ends a line with CR LF or CR NUL; the door wants the lone CR.
void StdioFossil::State::Decode(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    bool follower = lastWasCr && (c == '\n' || c == '\0');
    lastWasCr = c == '\r';
    if (!follower) input.push_back(static_cast<uint8_t>(c));
  }
}

// Reads what the connection has now, without waiting (a socket is asked directly; other
// streams only once a poll found them readable); end of input or a read error is the
// caller gone.
void StdioFossil::State::Pull() {
  char buffer[512];
  ssize_t count = kind == Kind::kSocket ? recv(in, buffer, sizeof buffer, MSG_DONTWAIT)
                                        : read(in, buffer, sizeof buffer);
  if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
    Lose();
    return;
  }
  // Less than asked for was all there was.
  inputLooked = count < 0 ? errno == EAGAIN : static_cast<size_t>(count) < sizeof buffer;
  if (count < 0) return;
  if (telnet == nullptr) {
    input.insert(input.end(), buffer, buffer + count);
    return;
  }
  MakeSubnegotiationsInert(buffer, static_cast<size_t>(count), framing);
  const size_t pending = output.size();
  telnet_recv(telnet, buffer, count);
  // Answers to the client's negotiations go out at once.
  if (output.size() > pending) Flush();
}

// Blocks until fd shows one of the events, the connection ends, a hang-up signal arrives
// or the time runs out.
void StdioFossil::State::WaitFor(int fd, short events, int timeoutMilliseconds) {
  pollfd fds[2] = {{fd, events, 0}, {wakeRead, POLLIN, 0}};
  poll(fds, wakeRead >= 0 ? 2 : 1, timeoutMilliseconds);
}

// Takes what the connection holds now, without waiting: a socket is read at once, other
// input only when a poll finds it readable. The output's reader gone is the caller gone.
void StdioFossil::State::Look() {
  pollfd fds[2] = {{in, POLLIN, 0}, {out, 0, 0}};
  if (kind != Kind::kSocket) {
    poll(fds, outWatched ? 2 : 1, 0);
  } else if (outWatched) {
    poll(&fds[1], 1, 0);
  }
  if (fds[1].revents != 0) {
    Lose();
  } else if (kind == Kind::kSocket || fds[0].revents != 0) {
    Pull();
  } else {
    inputLooked = true;
  }
}

uint16_t StdioFossil::State::Status() {
  if (Carrier() && input.empty() && !inputLooked) Look();
  return StatusBits();
}

uint16_t StdioFossil::State::Receive() {
  while (Carrier() && input.empty()) {
    Flush();  // about to wait for the caller
    WaitFor(epollFd >= 0 ? epollFd : in, POLLIN);
    if (Carrier()) Look();
  }
  if (input.empty()) return 0;
  uint8_t character = input.front();
  input.pop_front();
  return character;
}

void StdioFossil::State::Transmit(uint8_t character) {
  if (!Carrier()) return;
  if (telnet != nullptr && character == kIac) {
    // Doubles a 255 so that it is not taken for IAC; every other byte goes as it is.
    telnet_send(telnet, reinterpret_cast<const char*>(&character), 1);
  } else {
    output.push_back(static_cast<char>(character));
  }
  if (output.size() >= kOutputLimit) Flush();
}

// The block as the bytes one by one would go: a 255 doubled, the buffer written out when full.
uint16_t StdioFossil::State::TransmitBlock(const char* bytes, uint16_t count) {
  if (!Carrier()) return 0;
  if (telnet != nullptr && std::memchr(bytes, kIac, count) != nullptr) {
    telnet_send(telnet, bytes, count);
  } else {
    output.append(bytes, count);
  }
  if (output.size() >= kOutputLimit) Flush();
  return Carrier() ? count : 0;
}

ssize_t StdioFossil::State::WriteSome(const char* bytes, size_t size) {
  if (outSocket) return send(out, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (!writeTicks) return write(outNonBlocking >= 0 ? outNonBlocking : out, bytes, size);
  ArmWriteTicks(true);
  const ssize_t count = write(out, bytes, size);
  const int error = errno;
  ArmWriteTicks(false);
  errno = error;
  return count;
}

// A caller who has taken nothing for as long as the keyboard time-out has gone. A write cut
// short by a tick or a signal took nothing more.
void StdioFossil::State::Flush() {
  size_t done = 0;
  int64_t stalledSince = -1;
  while (done < output.size() && Carrier()) {
    ssize_t count = WriteSome(output.data() + done, output.size() - done);
    if (count > 0) {
      done += count;
      stalledSince = -1;
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      const int64_t now = SteadyMilliseconds();
      if (stalledSince < 0) stalledSince = now;
      const int64_t left = stallLimitMs - (now - stalledSince);
      if (left <= 0) {
        Lose();
      } else {
        WaitFor(out, POLLOUT, static_cast<int>(left));
      }
    } else {
      Lose();  // EPIPE: the caller has gone
    }
  }
  output.clear();
}

// Dropping DTR: a socket is shut down; other streams are let go, their descriptors kept
// pointing at /dev/null so that nothing else takes their numbers.
void StdioFossil::State::HangUp() {
  Flush();
  if (kind == Kind::kSocket) {
    shutdown(in, SHUT_RDWR);
    if (out != in && IsSocket(out)) shutdown(out, SHUT_RDWR);
  } else {
    if (rawTerminal) tcsetattr(in, TCSANOW, &formerTerminal);
    rawTerminal = false;
    if (outNonBlocking >= 0) close(outNonBlocking);
    outNonBlocking = -1;
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, in);
      dup2(null, out);
      close(null);
    }
  }
  Lose();
}

StdioFossil::StdioFossil(int inFd, int outFd, int stallLimitMs)
    : state_(std::make_unique<State>(inFd, outFd, stallLimitMs)) {}

StdioFossil::~StdioFossil() { state_->Deinitialize(); }

uint16_t StdioFossil::Call(uint8_t function, uint8_t argument, uint16_t) {
  State& s = *state_;
  if (function == fossil::kInitialize) return s.Initialize();
  if (!s.active) return 0;
  switch (function) {
    case fossil::kTransmit:
      s.Transmit(argument);
      return s.StatusBits();
    case fossil::kReceive:
      return s.Receive();
    case fossil::kStatus:
      return s.Status();
    case fossil::kDeinitialize:
      s.Deinitialize();
      return 0;
    case fossil::kSetDtr:
      if (argument == 0) s.HangUp();
      s.Flush();
      return 0;
    case fossil::kFlushOutput:
      // The door is about to wait: what arrives from now on is looked for again.
      s.Flush();
      s.inputLooked = false;
      return 0;
    case fossil::kSetLine:
      return s.StatusBits();  // the connection has no line speed to set
    default:
      return 0;
  }
}

uint16_t StdioFossil::WriteBlock(const char* bytes, uint16_t count, uint16_t) {
  return state_->active ? state_->TransmitBlock(bytes, count) : 0;
}

void StdioFossil::SetTransparent() { state_->transparent = true; }

int StdioFossil::WaitFd() const {
  return state_->active && state_->epollFd >= 0 ? state_->epollFd : state_->in;
}
