// Measures gorsbridge beside the door it relays. For 1, 10 and 99 visits at once (99 is the
// most LORD numbers), each visit pressing Enter at the main menu 5 ms after the last redraw
// came in (Enter makes the menu draw itself again; the callers' first keys spread over one
// such pause), the same visits run three ways: through the bridge (a stand-in relay per
// visit, on a TCP connection to gorsbridge --port 0); through a hop that only copies bytes
// between each caller's TCP connection and its door's local socket (the kernel's floor for
// any process standing where the bridge stands); and straight to the door (gorswald in a
// FOSSIL session on a TCP connection, as a Linux BBS hands a caller down). Side by side,
// each figure the median of alternating rounds, it reports:
//   - the CPU time per key of the bridge, of the hop and of the doors (target: the bridge's
//     under a quarter of the direct door's),
//   - the time from a key to the last byte of the redrawn menu, median and 99th percentile
//     (target: at the most visits, the bridged p99 within 1.5 times the direct one),
//   - that every visit's record was written back: each visit ends by buying a hunting
//     licence and quitting, and every record must show the 25 gold and 250 experience.
// Then 50 bridged visits wait at the main menu for 10 s: the bridge's wake-ups a second
// (voluntary context switches) and its CPU time. Last, the bridge's resident memory while 99
// relays pause their line with S ... G three times each (the door's redraws held by the
// bridge meanwhile) and after those visits have ended, against the same visits unpaused.
//
// Run by hand, after a build:
//   build/bridge_bench [--build DIR] [--bridge PATH] [--keys N] [--rounds R]
//                      [--visits 1,10,99] [--idle-visits N] [--idle SECONDS]
//                      [--pause-visits N] [--pauses ROUNDS]
// --bridge measures another gorsbridge (an older build, say) with this build's door. The
// exit status is 0 when every target is met.
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "lord/text.h"
#include "lordsim/sample_lord.h"
#include "tests/bridge/relay_side.h"
#include "tests/support/loopback.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kEsc = "\x1b";
// The main menu ends with its support block; the key wait then sends the colour in force.
const std::string kMenuEnd = "Sysop: Warden Hollis" + kEsc + "[0;32m";
constexpr double kCpuRatioTarget = 0.25;  // the bridge's CPU per key against the door's
constexpr double kP99RatioTarget = 1.5;   // bridged p99 against direct, at the most visits
constexpr auto kThinkTime = 5ms;          // from a redraw to the next key
constexpr auto kStepPatience = 20s;       // a visit that waits longer has failed

pid_t bridgeRunning = -1;  // stopped when the benchmark fails

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << "bridge_bench: " << why << "\n";
  if (bridgeRunning > 0) kill(bridgeRunning, SIGTERM);
  std::exit(2);
}

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// ---------------------------------------------------------------- processes

// CPU nanoseconds the process has run, from the scheduler; 0 once it is gone.
int64_t CpuNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  int64_t ns = 0;
  in >> ns;
  return ns;
}

// A number from /proc/<pid>/status, by its field's name ("VmRSS:" in kB).
int64_t StatusNumber(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return 0;
}

int64_t VoluntarySwitches(pid_t pid) { return StatusNumber(pid, "voluntary_ctxt_switches:"); }

double RssMb(pid_t pid) { return static_cast<double>(StatusNumber(pid, "VmRSS:")) / 1024; }

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    if (ppid == parent) children.push_back(std::stoi(name));
  }
  return children;
}

int64_t CpuNs(const std::vector<pid_t>& pids) {
  int64_t sum = 0;
  for (pid_t pid : pids) sum += CpuNs(pid);
  return sum;
}

// Starts argv in workDir with the given standard input/output (-1: ours) and error.
pid_t Start(const std::vector<std::string>& argv, const std::string& workDir, int stdio,
            int errors) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
    if (stdio >= 0) {
      dup2(stdio, STDIN_FILENO);
      dup2(stdio, STDOUT_FILENO);
    }
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int WaitExit(pid_t pid, double seconds) {
  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (Clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    usleep(10000);
  }
}

// Both ends of a TCP connection on 127.0.0.1: ours with Nagle's algorithm off, and theirs.
std::pair<int, int> TcpPair() {
  int port = 0;
  const int listener = ListenOnLoopback(0, 1, &port);
  const int ours = listener < 0 ? -1 : ConnectToLoopback(port);
  if (ours < 0) Fail("cannot connect on the loopback");
  const int theirs = accept(listener, nullptr, nullptr);
  close(listener);
  return {ours, theirs};
}

int ConnectTo(int port) {
  const int fd = ConnectToLoopback(port);
  if (fd < 0) Fail("cannot connect to the bridge");
  return fd;
}

// ---------------------------------------------------------------- the set-up

// A sample LORD set-up with one player a visit, each a copy of Bob, on nodes 1 to `visits`,
// each caller on COM1 through FOSSIL. For the bridge, `root` is drive C: and VORNIK.DAT names
// the directories as DOS sees them.
SampleLord MakeBoard(const std::string& root, int visits, bool bridged) {
  fs::remove_all(root);
  SampleLord lord = MakeSampleLord(root);
  const PlayerRecord bob = lord.players.at(0);
  lord.players.clear();
  for (int node = 1; node <= visits; ++node) {
    PlayerRecord player = bob;
    player.playerName = FixedText("Hunter " + std::to_string(node), bob.playerName.size());
    lord.players.push_back(player);
    InfoFile info;
    info.recordIndex = node - 1;
    info.name = TrimRight(player.playerName);
    info.comPort = 1;
    info.baudRate = 38400;
    info.timeLeft = 60;
    WriteInfoFile(lord.lordDir, node, info);
    WriteNodeFile(lord.lordDir, node, 4);
  }
  WritePlayers(lord.lordDir + "/PLAYER.DAT", lord.players);
  if (bridged) WriteConfig(lord.igmDir, "C:\\LORD", "C:\\GORSWALD");
  return lord;
}

// The records that do not show the licence bought: 25 gold less, 250 experience more.
int RecordsNotWrittenBack(const SampleLord& lord) {
  const std::vector<PlayerRecord> after = ReadPlayers(lord.lordDir + "/PLAYER.DAT");
  int missing = 0;
  for (size_t i = 0; i < lord.players.size(); ++i) {
    missing += i >= after.size() || after[i].gold != lord.players[i].gold - 25 ||
               after[i].experience != lord.players[i].experience + 250;
  }
  return missing;
}

// ---------------------------------------------------------------- the callers

// The caller's end of one visit: relay framing toward the bridge, telnet toward the door.
class Line {
 public:
  Line(int fd, bool relayed) : fd_(fd), relayed_(relayed) {}
  ~Line() { close(fd_); }
  int fd() const { return fd_; }

  void Send(const std::string& bytes) {
    const std::string wire = relayed_ ? relay::EncodeData(bytes) : bytes;
    SendRaw(wire);
  }
  void SendRaw(const std::string& wire) {
    if (send(fd_, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size()))
      Fail("a caller's send failed");
  }
  // One read; false when the far end has closed.
  bool Read() {
    char buffer[65536];
    const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    const std::string_view bytes(buffer, static_cast<size_t>(got));
    if (relayed_) {
      Relayed(bytes);
    } else {
      Telnet(bytes);
    }
    return true;
  }

  std::string text;    // what the door sent, its framing taken off
  bool ended = false;  // the bridge's end frame came

 private:
  void Relayed(std::string_view bytes) {
    events_.clear();
    decoder_.Feed(bytes, &events_);
    for (const relay::Event& event : events_) {
      if (event.kind == relay::Event::Kind::kData) text += event.bytes;
      if (event.kind == relay::Event::Kind::kError) Fail("the bridge broke the framing");
      if (event.kind == relay::Event::Kind::kFrame && event.code == relay::Code::kRefused)
        Fail("the bridge refused a visit: " + event.bytes.substr(1));
      if (event.kind == relay::Event::Kind::kFrame && event.code == relay::Code::kEnded)
        ended = true;
    }
  }
  // Agrees to what the door offers and asks; keeps the data.
  void Telnet(std::string_view bytes) {
    constexpr unsigned char kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253;
    std::string data = pending_ + std::string(bytes);
    pending_.clear();
    for (size_t i = 0; i < data.size(); ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (c != kIac) {
        text += data[i];
        continue;
      }
      if (i + 1 >= data.size()) return void(pending_ = data.substr(i));
      const auto command = static_cast<unsigned char>(data[i + 1]);
      if (command == kIac) {
        text += data[++i];
      } else if (command >= kWill) {
        if (i + 2 >= data.size()) return void(pending_ = data.substr(i));
        if (command == kWill || command == kDo)
          SendRaw({static_cast<char>(kIac), static_cast<char>(command == kWill ? kDo : kWill),
                   data[i + 2]});
        i += 2;
      } else if (command == kSb) {
        const size_t end =
            data.find(std::string{static_cast<char>(kIac), static_cast<char>(kSe)}, i + 2);
        if (end == std::string::npos) return void(pending_ = data.substr(i));
        i = end + 1;
      } else {
        ++i;
      }
    }
  }

  int fd_;
  bool relayed_;
  relay::HostStreamReader decoder_;
  std::vector<relay::Event> events_;
  std::string pending_;
};

std::string LastBytes(const std::string& text, size_t count) {
  return text.substr(text.size() - std::min(text.size(), count));
}

// Quoted, control bytes as \xNN: a stalled visit's text shows where it stopped.
std::string Visible(const std::string& bytes) {
  std::string shown = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
      shown += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      shown += hex;
    }
  }
  return shown + "\"";
}

// A key (none when empty) `before` after the last step's text came, then the text it brings.
struct Step {
  std::string key;
  std::string awaited;
  Clock::duration before;
};

struct Caller {
  const char* way = "";  // bridged, through the copying hop, or direct
  std::unique_ptr<Line> line;
  pid_t door = -1;  // straight to the door: its process
  size_t step = 0;
  bool waiting = false;
  Clock::time_point due;     // when the next key goes
  Clock::time_point sentAt;  // when the awaited key went
  std::vector<double> samples;
};

std::vector<Step> ReachMenu() {
  return {{"", kEsc + "[6n", 0ms}, {kEsc + "[24;1R", kMenuEnd, 0ms}};
}

std::vector<Step> Redraws(int keys) {
  return std::vector<Step>(keys, {"\r", kMenuEnd, kThinkTime});
}

// From the main menu: a hunting licence bought, then out of the module. The door drops keys
// typed before its prompt, so each waits a while.
std::vector<Step> BuyLicenceAndQuit() {
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"g", "Hunting Menu"},
      {"h", "Supplies/Aides Menu"},
      {"l", "Do you want to purchase a license?"},
      {"y", "nAiL a KeY to cOnTiNuE"},
      {" ", "Supplies/Aides Menu"},
      {"q", "Hunting Menu"},
      {"q", "uit (bum!)"},
      {"q", "Really quit!?"},
      {"y", "Have Fun!  ;)"}};
  std::vector<Step> steps;
  for (const auto& [key, awaited] : keys) steps.push_back({key, awaited, 200ms});
  return steps;
}

// Plays `steps` on every caller at once; with `timed`, each key's time to its text goes into
// the caller's samples.
void Play(std::span<Caller> callers, const std::vector<Step>& steps, bool timed) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < callers.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    epoll_ctl(poller, EPOLL_CTL_ADD, callers[i].line->fd(), &event);
    callers[i].step = 0;
    callers[i].waiting = false;
    // Callers keep their own time: their first keys spread over one think time.
    callers[i].due =
        start + steps.front().before +
        steps.front().before * static_cast<int64_t>(i) / static_cast<int64_t>(callers.size());
  }
  size_t done = 0;
  while (done < callers.size()) {
    Clock::time_point now = Clock::now();
    Clock::time_point wake = Clock::time_point::max();
    for (Caller& c : callers) {
      if (c.step >= steps.size()) continue;
      if (!c.waiting && now >= c.due) {
        c.line->text.clear();
        c.line->Send(steps[c.step].key);
        c.sentAt = Clock::now();
        c.waiting = true;
      }
      if (c.waiting && now - c.sentAt > kStepPatience) {
        Fail(std::string(c.way) + " visit " + std::to_string(&c - callers.data() + 1) +
             " did not answer " + Visible(steps[c.step].key) + " with " +
             Visible(steps[c.step].awaited) + " in " +
             std::to_string(
                 std::chrono::duration_cast<std::chrono::seconds>(kStepPatience).count()) +
             " s; the last it sent: " + Visible(LastBytes(c.line->text, 300)));
      }
      wake = std::min(wake, c.waiting ? c.sentAt + kStepPatience : c.due);
    }
    epoll_event ready[128];
    const auto timeout = std::max<int64_t>(
        0, std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count());
    const int count = epoll_wait(poller, ready, 128, static_cast<int>(timeout));
    now = Clock::now();
    for (int i = 0; i < count; ++i) {
      Caller& c = callers[ready[i].data.u64];
      if (!c.line->Read()) Fail("a visit's line closed early");
      if (!c.waiting || c.line->text.find(steps[c.step].awaited) == std::string::npos) continue;
      if (timed) c.samples.push_back(Ms(now - c.sentAt));
      c.waiting = false;
      if (++c.step == steps.size()) {
        ++done;
        epoll_ctl(poller, EPOLL_CTL_DEL, c.line->fd(), nullptr);
      } else {
        c.due = now + steps[c.step].before;
      }
    }
  }
  close(poller);
}

// Reads each caller's line until it closes, or when relayed until the bridge's end frame
// (the bridge keeps a connection a relay made for its next run).
void WaitClosed(std::vector<Caller>& callers, bool relayed) {
  for (Caller& c : callers) {
    while (!(relayed && c.line->ended) && c.line->Read()) {
    }
    if (relayed && !c.line->ended) Fail("a bridged visit closed without the end frame");
  }
}

// ---------------------------------------------------------------- one run

struct Measured {
  double processCpuPerKey = 0;  // the bridge's or the hop's (none direct), microseconds
  double doorCpuPerKey = 0;     // the doors' together, microseconds
  double median = 0;            // ms
  double p99 = 0;               // ms
  int notWrittenBack = 0;
  int exitFailures = 0;  // doors (direct) or the bridge (bridged) that did not exit with 0
};

void Summarise(const std::vector<Caller>& callers, Measured* m) {
  std::vector<double> samples;
  for (const Caller& c : callers) samples.insert(samples.end(), c.samples.begin(), c.samples.end());
  std::sort(samples.begin(), samples.end());
  m->median = samples[samples.size() / 2];
  m->p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

// Times `keys` Enters on every caller, then ends each visit with a licence bought and a
// quit. The CPU per key of the doors and of the process standing between them and their
// callers (`middle`, the bridge or the hop; none when -1), and the latencies.
Measured PlayAndMeasure(std::vector<Caller>& callers, pid_t middle, const std::vector<pid_t>& doors,
                        int keys, bool relayed) {
  const int64_t middleBefore = middle > 0 ? CpuNs(middle) : 0;
  const int64_t doorsBefore = CpuNs(doors);
  Play(callers, Redraws(keys), true);
  const int64_t middleUsed = middle > 0 ? CpuNs(middle) - middleBefore : 0;
  const int64_t doorsUsed = CpuNs(doors) - doorsBefore;
  Play(callers, BuyLicenceAndQuit(), false);
  WaitClosed(callers, relayed);

  Measured m;
  const double allKeys = static_cast<double>(callers.size()) * keys;
  m.processCpuPerKey = static_cast<double>(middleUsed) / 1e3 / allKeys;
  m.doorCpuPerKey = static_cast<double>(doorsUsed) / 1e3 / allKeys;
  Summarise(callers, &m);
  return m;
}

struct Bridge {
  pid_t pid = -1;
  int port = 0;
  int log = -1;  // its standard error
};

Bridge StartBridge(const std::string& program, const std::string& drive, const std::string& door) {
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) Fail("pipe failed");
  Bridge bridge;
  // Not on our output: the doors it starts would hold it open.
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  bridge.pid =
      Start({program, "--port", "0", "--drive", "C=" + drive, "--door", door}, "", quiet, pipe[1]);
  close(quiet);
  close(pipe[1]);
  bridge.log = pipe[0];
  bridgeRunning = bridge.pid;
  std::string first;
  char c;
  while (first.find('\n') == std::string::npos && read(bridge.log, &c, 1) == 1) first += c;
  const size_t at = first.find(" port ");
  if (at == std::string::npos) Fail("the bridge did not start: " + first);
  bridge.port = std::stoi(first.substr(at + 6));
  return bridge;
}

// Stops the bridge (the visits still open end as hang-ups): its exit status and its log.
int StopBridge(Bridge& bridge, std::string* log) {
  kill(bridge.pid, SIGTERM);
  char buffer[4096];
  for (ssize_t got; (got = read(bridge.log, buffer, sizeof buffer)) > 0;)
    log->append(buffer, static_cast<size_t>(got));
  close(bridge.log);
  bridgeRunning = -1;
  return WaitExit(bridge.pid, 60);
}

// The callers all arrive at once; each answers its door's cursor question when it comes.
std::vector<Caller> ConnectThroughBridge(const Bridge& bridge, int visits) {
  std::vector<Caller> callers(static_cast<size_t>(visits));
  for (int node = 1; node <= visits; ++node) {
    Caller& c = callers[static_cast<size_t>(node - 1)];
    c.way = "bridged";
    c.line = std::make_unique<Line>(ConnectTo(bridge.port), true);
    c.line->SendRaw(relay::Hello(" /CPC:\\GORSWALD /N" + std::to_string(node)));
  }
  Play(callers, ReachMenu(), false);
  return callers;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

Measured RunBridged(const std::string& bridgeProgram, const std::string& door,
                    const std::string& root, int visits, int keys) {
  SampleLord lord = MakeBoard(root, visits, true);
  Bridge bridge = StartBridge(bridgeProgram, root, door);
  std::vector<Caller> callers = ConnectThroughBridge(bridge, visits);
  const std::vector<pid_t> doors = ChildrenOf(bridge.pid);
  if (doors.size() != static_cast<size_t>(visits)) Fail("the bridge runs another count of doors");
  Measured m = PlayAndMeasure(callers, bridge.pid, doors, keys, true);
  std::string log;
  m.exitFailures = StopBridge(bridge, &log) != 0;
  // Every visit a quit, as the bridge saw it.
  m.exitFailures += Count(log, ": quit\n") != static_cast<size_t>(visits);
  m.notWrittenBack = RecordsNotWrittenBack(lord);
  return m;
}

Measured RunDirect(const std::string& door, const std::string& root, int visits, int keys) {
  SampleLord lord = MakeBoard(root, visits, false);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Caller> callers(static_cast<size_t>(visits));
  std::vector<pid_t> doors;
  for (int node = 1; node <= visits; ++node) {
    auto [ours, theirs] = TcpPair();
    Caller& c = callers[static_cast<size_t>(node - 1)];
    c.way = "direct";
    c.door = Start({door, "/CP" + lord.igmDir, "/N" + std::to_string(node)}, lord.lordDir, theirs,
                   quiet);
    close(theirs);
    c.line = std::make_unique<Line>(ours, false);
    doors.push_back(c.door);
  }
  close(quiet);
  Play(callers, ReachMenu(), false);
  Measured m = PlayAndMeasure(callers, -1, doors, keys, false);
  for (const Caller& c : callers) m.exitFailures += WaitExit(c.door, 30) != 0;
  m.notWrittenBack = RecordsNotWrittenBack(lord);
  return m;
}

// The floor for anything standing between the caller and the door: a process that only
// copies bytes both ways between each caller's TCP connection and its door's socket, in one
// epoll loop, with nothing decoded, encoded, timed or checked. Runs until it is killed.
[[noreturn]] void CopyBytes(const std::vector<std::pair<int, int>>& pairs) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  std::map<int, int> peer;
  for (const auto& [caller, door] : pairs) {
    peer[caller] = door;
    peer[door] = caller;
    for (int fd : {caller, door}) {
      epoll_event event{};
      event.events = EPOLLIN;
      event.data.fd = fd;
      epoll_ctl(poller, EPOLL_CTL_ADD, fd, &event);
    }
  }
  std::vector<int> to(peer.rbegin()->first + 1, -1);
  for (const auto& [from, other] : peer) to[static_cast<size_t>(from)] = other;
  char buffer[65536];
  for (;;) {
    epoll_event ready[128];
    const int count = epoll_wait(poller, ready, 128, -1);
    for (int i = 0; i < count; ++i) {
      const int fd = ready[i].data.fd;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) {
        epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        shutdown(to[static_cast<size_t>(fd)], SHUT_WR);
        continue;
      }
      for (ssize_t sent = 0, n; sent < got; sent += n) {
        n = write(to[static_cast<size_t>(fd)], buffer + sent, static_cast<size_t>(got - sent));
        if (n <= 0) break;
      }
    }
  }
}

// The same visits straight to their doors, each through the copying hop above on a local
// socket, as the bridge hands a door its link.
Measured RunThroughHop(const std::string& door, const std::string& root, int visits, int keys) {
  SampleLord lord = MakeBoard(root, visits, false);
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<Caller> callers(static_cast<size_t>(visits));
  std::vector<pid_t> doors;
  std::vector<std::pair<int, int>> pairs;
  for (int node = 1; node <= visits; ++node) {
    auto [ours, theirs] = TcpPair();
    int link[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) Fail("socketpair failed");
    Caller& c = callers[static_cast<size_t>(node - 1)];
    c.way = "through the hop";
    c.door = Start({door, "/CP" + lord.igmDir, "/N" + std::to_string(node)}, lord.lordDir, link[0],
                   quiet);
    close(link[0]);
    c.line = std::make_unique<Line>(ours, false);
    doors.push_back(c.door);
    pairs.emplace_back(theirs, link[1]);
  }
  close(quiet);
  const pid_t hop = fork();
  if (hop < 0) Fail("fork failed");
  if (hop == 0) {
    for (const Caller& c : callers) close(c.line->fd());
    CopyBytes(pairs);
  }
  for (const auto& [caller, link] : pairs) {
    close(caller);
    close(link);
  }
  Play(callers, ReachMenu(), false);
  Measured m = PlayAndMeasure(callers, hop, doors, keys, false);
  for (const Caller& c : callers) m.exitFailures += WaitExit(c.door, 30) != 0;
  kill(hop, SIGKILL);
  waitpid(hop, nullptr, 0);
  m.notWrittenBack = RecordsNotWrittenBack(lord);
  return m;
}

// Each figure the median of the rounds' (rounds alternate, so a busy moment of the machine
// falls on all three ways alike); the failures all the rounds'.
Measured MedianOf(std::vector<Measured> rounds) {
  auto median = [&rounds](double Measured::*field) {
    std::vector<double> values;
    for (const Measured& m : rounds) values.push_back(m.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  Measured m;
  m.processCpuPerKey = median(&Measured::processCpuPerKey);
  m.doorCpuPerKey = median(&Measured::doorCpuPerKey);
  m.median = median(&Measured::median);
  m.p99 = median(&Measured::p99);
  for (const Measured& round : rounds) {
    m.notWrittenBack += round.notWrittenBack;
    m.exitFailures += round.exitFailures;
  }
  return m;
}

struct Idle {
  double wakeUpsPerSecond = 0;
  double cpuMs = 0;
};

Idle RunIdle(const std::string& bridgeProgram, const std::string& door, const std::string& root,
             int visits, double seconds) {
  MakeBoard(root, visits, true);
  Bridge bridge = StartBridge(bridgeProgram, root, door);
  std::vector<Caller> callers = ConnectThroughBridge(bridge, visits);
  usleep(500000);
  const int64_t switches = VoluntarySwitches(bridge.pid);
  const int64_t cpu = CpuNs(bridge.pid);
  usleep(static_cast<useconds_t>(seconds * 1e6));
  Idle idle;
  idle.wakeUpsPerSecond = static_cast<double>(VoluntarySwitches(bridge.pid) - switches) / seconds;
  idle.cpuMs = static_cast<double>(CpuNs(bridge.pid) - cpu) / 1e6;
  std::string log;
  StopBridge(bridge, &log);
  return idle;
}

// The bridge's resident memory through visits whose relays pause their line: each round,
// every relay says S, its caller presses Enter `keys` times 20 ms apart (the door's redraws
// are held by the bridge), then says G and takes what was held. With no rounds the same
// visits never pause, for comparison.
struct Memory {
  double idle = 0;        // MB, before any connection
  double atMenu = 0;      // every visit at the main menu
  double paused = 0;      // the most seen while the relays held S
  double afterEnd = 0;    // every visit ended, the connections kept for the relays' next runs
  double afterClose = 0;  // the connections closed too
};

// Reads every caller's line until none has brought anything for `quiet`.
void Drain(std::vector<Caller>& callers, Clock::duration quiet) {
  const int poller = epoll_create1(EPOLL_CLOEXEC);
  for (size_t i = 0; i < callers.size(); ++i) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = i;
    epoll_ctl(poller, EPOLL_CTL_ADD, callers[i].line->fd(), &event);
  }
  epoll_event ready[128];
  const int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(quiet).count());
  for (int count; (count = epoll_wait(poller, ready, 128, timeout)) > 0;) {
    for (int i = 0; i < count; ++i) {
      if (!callers[ready[i].data.u64].line->Read()) Fail("a paused visit's line closed early");
    }
  }
  close(poller);
}

Memory RunPauses(const std::string& bridgeProgram, const std::string& door, const std::string& root,
                 int visits, int rounds, int keys) {
  MakeBoard(root, visits, true);
  Bridge bridge = StartBridge(bridgeProgram, root, door);
  Memory memory;
  memory.idle = RssMb(bridge.pid);
  std::vector<Caller> callers = ConnectThroughBridge(bridge, visits);
  memory.atMenu = RssMb(bridge.pid);
  for (int round = 0; round < rounds; ++round) {
    for (Caller& c : callers) c.line->SendRaw(relay::Control(relay::Code::kStop));
    for (int key = 0; key < keys; ++key) {
      for (Caller& c : callers) c.line->Send("\r");
      usleep(20000);
    }
    usleep(200000);
    memory.paused = std::max(memory.paused, RssMb(bridge.pid));
    for (Caller& c : callers) c.line->SendRaw(relay::Control(relay::Code::kGo));
    Drain(callers, 500ms);
  }
  Play(callers, {{"q", "Really quit!?", 200ms}, {"y", "Have Fun!  ;)", 200ms}}, false);
  WaitClosed(callers, true);
  usleep(500000);
  memory.afterEnd = RssMb(bridge.pid);
  callers.clear();
  usleep(500000);
  memory.afterClose = RssMb(bridge.pid);
  std::string log;
  if (StopBridge(bridge, &log) != 0) Fail("the bridge did not stop cleanly after the pauses");
  return memory;
}

// ---------------------------------------------------------------- the report

struct Options {
  std::string build;
  std::string bridge;
  int keys = 300;
  int rounds = 3;
  std::vector<int> visits = {1, 10, 99};
  int idleVisits = 50;
  int pauseVisits = 99;
  int pauses = 3;  // a visit's rounds of S, Enters, G
  int pauseKeys = 40;
  double idleSeconds = 10;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  std::error_code ignored;
  options.build = fs::read_symlink("/proc/self/exe", ignored).parent_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) Fail("usage: see the head of bench/bridge_bench.cc");
    const std::string value = argv[++i];
    if (arg == "--build") {
      options.build = fs::absolute(value).string();
    } else if (arg == "--bridge") {
      options.bridge = fs::absolute(value).string();
    } else if (arg == "--keys") {
      options.keys = std::stoi(value);
    } else if (arg == "--rounds") {
      options.rounds = std::max(1, std::stoi(value));
    } else if (arg == "--pause-visits") {
      options.pauseVisits = std::stoi(value);
    } else if (arg == "--pauses") {
      options.pauses = std::stoi(value);
    } else if (arg == "--idle-visits") {
      options.idleVisits = std::stoi(value);
    } else if (arg == "--idle") {
      options.idleSeconds = std::stod(value);
    } else if (arg == "--visits") {
      options.visits.clear();
      std::istringstream list(value);
      // --visits 0: none of these runs, only the idle and pause ones.
      for (std::string n; std::getline(list, n, ',');) {
        if (std::stoi(n) > 0) options.visits.push_back(std::stoi(n));
      }
    } else {
      Fail("unknown option " + arg);
    }
  }
  if (options.bridge.empty()) options.bridge = options.build + "/gorsbridge";
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  const std::string door = options.build + "/gorswald";
  signal(SIGPIPE, SIG_IGN);
  // Short: the door keeps 31 characters of a directory.
  char pattern[] = "/tmp/gbbXXXXXX";
  if (mkdtemp(pattern) == nullptr) Fail("no temporary directory");
  const std::string root = std::string(pattern) + "/c";

  std::printf(
      "bridge: %s\ndoor:   %s\nkeys a visit: %d, %lld ms after each redraw; each figure the "
      "median of %d rounds\n\n",
      options.bridge.c_str(), door.c_str(), options.keys,
      static_cast<long long>(kThinkTime.count()), options.rounds);
  std::printf("%6s | %-38s | %-29s | %-29s | %s\n", "", "CPU per key", "key to menu, median",
              "key to menu, p99", "records not");
  std::printf("%6s | %8s %8s %9s %9s | %9s %9s %9s | %9s %9s %9s | %s\n", "visits", "bridge", "hop",
              "door", "door", "bridged", "hop", "direct", "bridged", "hop", "direct",
              "written back");
  std::printf("%6s | %8s %8s %9s %9s | %29s | %29s |\n", "", "", "", "(bridged)", "(direct)", "",
              "");
  bool met = true;
  for (size_t i = 0; i < options.visits.size(); ++i) {
    const int visits = options.visits[i];
    std::vector<Measured> bridgedRounds, hopRounds, directRounds;
    for (int round = 0; round < options.rounds; ++round) {
      bridgedRounds.push_back(RunBridged(options.bridge, door, root, visits, options.keys));
      hopRounds.push_back(RunThroughHop(door, root, visits, options.keys));
      directRounds.push_back(RunDirect(door, root, visits, options.keys));
    }
    const Measured bridged = MedianOf(bridgedRounds);
    const Measured hop = MedianOf(hopRounds);
    const Measured direct = MedianOf(directRounds);
    const int notWrittenBack = bridged.notWrittenBack + hop.notWrittenBack + direct.notWrittenBack;
    const int exitFailures = bridged.exitFailures + hop.exitFailures + direct.exitFailures;
    std::printf(
        "%6d | %5.1f us %5.1f us %6.1f us %6.1f us | %6.3f ms %6.3f ms %6.3f ms | %6.3f ms %6.3f "
        "ms %6.3f ms | %d\n",
        visits, bridged.processCpuPerKey, hop.processCpuPerKey, bridged.doorCpuPerKey,
        direct.doorCpuPerKey, bridged.median, hop.median, direct.median, bridged.p99, hop.p99,
        direct.p99, notWrittenBack);
    std::fflush(stdout);
    met = met && bridged.processCpuPerKey < kCpuRatioTarget * direct.doorCpuPerKey;
    met = met && notWrittenBack == 0 && exitFailures == 0;
    if (i + 1 == options.visits.size()) met = met && bridged.p99 <= kP99RatioTarget * direct.p99;
    if (exitFailures > 0)
      std::printf("       %d doors or bridges did not end cleanly\n", exitFailures);
  }
  if (!options.visits.empty()) {
    std::printf(
        "targets: bridge CPU/key < %.2f x the direct door's; p99 at %d visits <= %.1f x "
        "direct; every record written back\n\n",
        kCpuRatioTarget, options.visits.back(), kP99RatioTarget);
  }
  if (options.idleVisits > 0) {
    const Idle idle = RunIdle(options.bridge, door, root, options.idleVisits, options.idleSeconds);
    std::printf(
        "%d bridged visits idle at the main menu for %.0f s: the bridge woke %.1f times "
        "a second, CPU %.1f ms\n",
        options.idleVisits, options.idleSeconds, idle.wakeUpsPerSecond, idle.cpuMs);
  }
  if (options.pauseVisits > 0) {
    for (int rounds : {0, options.pauses}) {
      const Memory m =
          RunPauses(options.bridge, door, root, options.pauseVisits, rounds, options.pauseKeys);
      std::printf(
          "%d bridged visits, %d pauses each (S, %d Enters, G): the bridge's RSS idle %.1f MB, "
          "at the menu %.1f, paused %.1f, after the visits' end %.1f (connections kept), "
          "after the close %.1f\n",
          options.pauseVisits, rounds, options.pauseKeys, m.idle, m.atMenu, m.paused, m.afterEnd,
          m.afterClose);
      std::fflush(stdout);
    }
  }
  fs::remove_all(pattern);
  std::printf("%s\n", met ? "all targets met" : "TARGET MISSED");
  return met ? 0 : 1;
}
