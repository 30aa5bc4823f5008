// ctest label: processes
// The real program sent SIGHUP, SIGTERM or SIGINT at a moment of a visit drawn from a seed,
// in each kind of session: it ends within five seconds with exit code 0, as a lost carrier
// ends it (the player saved, the drop file rewritten, the loss logged) once the caller's
// record is loaded, writing nothing of the caller's before; the sysop's terminal and the
// serial device are given back as they were. The same signals while start-up is held in
// each of the steps that wait. And closed standard streams at the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/state/door_session.h"
#include "lordsim/sample_lord.h"
#include "tests/support/param_names.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Kind { kLocal, kDirectSerial, kFossil };

// The caller's record as another program may have left it: bytes behind the name that the
// door's save writes back as blanks, so that a save shows even when nothing else changed.
std::string UntidyRecord(const PlayerRecord& record) {
  std::string key;
  std::string data;
  EXPECT_EQ(EncodePlayer(record, &key, &data), 0);
  key.replace(1 + TrimRight(record.playerName).size(), 3, "xyz");
  return key + data;
}

// Reads whatever fd has until the program ends; answers an ANSI question when asked.
void Drain(int fd, std::string* seen) {
  char buffer[4096];
  pollfd ready = {fd, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return;
    seen->append(buffer, static_cast<size_t>(got));
    if (seen->find("\x1b[6n") != std::string::npos) {
      (void)!write(fd, "\x1b[24;1R", 7);
      seen->clear();
    }
  }
}

struct SignalCase {
  Kind kind;
  int signal;
  unsigned seed;
};

std::string KindName(Kind kind) {
  return kind == Kind::kLocal ? "Local" : kind == Kind::kDirectSerial ? "DirectSerial" : "Fossil";
}

void PrintTo(const SignalCase& c, std::ostream* os) {
  PrintFields(os, "kind", KindName(c.kind), "signal", std::string("SIG") + sigabbrev_np(c.signal),
              "seed", c.seed);
}

// The real program on a sample LORD set-up whose caller is on `kind` of session.
class DoorProcess : public ::testing::Test {
 protected:
  void Prepare(Kind kind) {
    lord = MakeSampleLord(dir.path());
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.fairy = "fairy no";  // the rewrite makes it "FAIRY NO"
    if (kind != Kind::kLocal) {
      info.comPort = 1;
      info.baudRate = 38400;
      info.driver = kind == Kind::kFossil ? "FOSSIL" : "DIRECT";
    }
    WriteInfoFile(lord.lordDir, lord.node, info);
    std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    players.replace(0, kRecordSize, UntidyRecord(lord.players[0]));
    WriteTextFile(lord.lordDir + "/PLAYER.DAT", players);
    playersBefore = players;
    infoBefore = ReadTextFile(lord.lordDir + "/INFO.1");
  }

  // Starts the door with `in`/`out` as its standard streams and `environment` (NAME=value)
  // added to its own; in a mount namespace of its own with `serial` bound over /dev/ttyS0
  // when that is given.
  pid_t Start(int in, int out, const std::string& serial,
              const std::vector<std::string>& environment = {}) {
    int ready[2];
    EXPECT_EQ(pipe2(ready, O_CLOEXEC), 0);
    pid_t child = fork();
    if (child == 0) {
      char ok = 1;
      if (!serial.empty() &&
          (unshare(CLONE_NEWNS) != 0 ||
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           mount(serial.c_str(), "/dev/ttyS0", nullptr, MS_BIND, nullptr) != 0)) {
        ok = 0;
      }
      (void)!write(ready[1], &ok, 1);
      if (ok == 0) _exit(125);
      dup2(in, 0);
      dup2(out, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      if (chdir(lord.lordDir.c_str()) != 0) _exit(126);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::string cp = "/CP" + lord.igmDir;
      execl(GORSWALD_BINARY, GORSWALD_BINARY, cp.c_str(), "/N1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    char ok = 0;
    (void)!read(ready[0], &ok, 1);
    close(ready[0]);
    started = ok == 1;
    return child;
  }

  // Waits for the program while reading its lines; its exit code, -1 when it did not end
  // within `seconds`.
  int WaitExit(pid_t child, const std::vector<int>& lines, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::string> seen(lines.size());
    for (;;) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (Clock::now() > end) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
      }
      for (size_t i = 0; i < lines.size(); ++i) Drain(lines[i], &seen[i]);
      usleep(2000);
    }
  }

  std::string ErrorLog() const {
    return ReadTextFile(lord.lordDir + "/VORNIK.ERR") + ReadTextFile(lord.igmDir + "/VORNIK.ERR");
  }

  TempDir dir;
  SampleLord lord;
  std::string playersBefore;
  std::string infoBefore;
  bool started = false;
};

class HangUpSignal : public DoorProcess, public ::testing::WithParamInterface<SignalCase> {
 protected:
  void SetUp() override { Prepare(GetParam().kind); }

  void ExpectEnd(pid_t child, const std::vector<int>& lines, int moment) {
    std::vector<std::string> seen(lines.size());
    const auto end = Clock::now() + std::chrono::milliseconds(moment);
    while (Clock::now() < end) {
      for (size_t i = 0; i < lines.size(); ++i) Drain(lines[i], &seen[i]);
      usleep(2000);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the door ended before the signal";
    ASSERT_EQ(kill(child, GetParam().signal), 0);
    EXPECT_EQ(WaitExit(child, lines, 5.0), 0) << "not ended with 0 within 5 s";

    const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    const std::string info = ReadTextFile(lord.lordDir + "/INFO.1");
    EXPECT_EQ(players.substr(kRecordSize), playersBefore.substr(kRecordSize))
        << "another caller's record changed";
    const bool saved = players != playersBefore;
    const bool rewritten = info != infoBefore;
    EXPECT_EQ(saved, rewritten) << "saved " << saved << ", drop file rewritten " << rewritten;
    if (saved) {
      std::string key;
      std::string data;
      ASSERT_EQ(EncodePlayer(lord.players[0], &key, &data), 0);
      EXPECT_EQ(players.substr(0, kRecordSize), key + data);
      std::vector<std::string> lines14 = ReadLines(lord.lordDir + "/INFO.1");
      ASSERT_EQ(lines14.size(), 14u);
      EXPECT_EQ(lines14[3], "FAIRY NO");
    }
    // Saved as a lost carrier, or ended in start-up before the record was in.
    const std::string log = ErrorLog();
    EXPECT_NE(log.find(saved ? "Carrier Lost!!, Terminating...\r\n"
                             : "Caller hung up during start-up!!, Terminating...\r\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  }

  // The moment of the signal, drawn from the seed: from the first milliseconds of the
  // program (once it runs: before main a signal takes its default action in any program),
  // through start-up, to the main menu's key wait.
  int Moment() const {
    std::mt19937 draw(GetParam().seed);
    return std::uniform_int_distribution<int>(20, 3500)(draw);
  }
};

bool SameTerminal(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST_P(HangUpSignal, EndsAsALostCarrier) {
  const int moment = Moment();
  SCOPED_TRACE("signal after " + std::to_string(moment) + " ms");
  switch (GetParam().kind) {
    case Kind::kFossil: {
      int ends[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      pid_t child = Start(ends[1], ends[1], "");
      close(ends[1]);
      ExpectEnd(child, {ends[0]}, moment);
      close(ends[0]);
      break;
    }
    case Kind::kLocal: {
      // The sysop's own terminal: a pty that ncurses takes over.
      int sysop = -1;
      int door = -1;
      ASSERT_EQ(openpty(&sysop, &door, nullptr, nullptr, nullptr), 0);
      fcntl(sysop, F_SETFD, FD_CLOEXEC);
      termios before{};
      tcgetattr(door, &before);
      pid_t child = Start(door, door, "");
      ExpectEnd(child, {sysop}, moment);
      termios after{};
      tcgetattr(door, &after);
      EXPECT_TRUE(SameTerminal(before, after)) << "the sysop's terminal is not given back";
      close(door);
      close(sysop);
      break;
    }
    case Kind::kDirectSerial: {
      // COM1 is a pty bound over /dev/ttyS0 in the door's own mount namespace.
      int line = -1;
      int device = -1;
      char name[128];
      ASSERT_EQ(openpty(&line, &device, name, nullptr, nullptr), 0);
      fcntl(line, F_SETFD, FD_CLOEXEC);
      fcntl(device, F_SETFD, FD_CLOEXEC);
      termios before{};
      tcgetattr(device, &before);
      int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      pid_t child = Start(null, null, name);
      close(null);
      if (!started) {
        waitpid(child, nullptr, 0);
        GTEST_SKIP() << "no mount namespace for a stand-in /dev/ttyS0 (needs root)";
      }
      ExpectEnd(child, {line}, moment);
      termios after{};
      tcgetattr(device, &after);
      EXPECT_TRUE(SameTerminal(before, after)) << "the serial device is not given back";
      close(device);
      close(line);
      break;
    }
  }
}

std::vector<SignalCase> AllCases() {
  std::vector<SignalCase> cases;
  for (Kind kind : {Kind::kLocal, Kind::kDirectSerial, Kind::kFossil}) {
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
      for (unsigned seed : {1u, 2u, 3u}) cases.push_back({kind, signal, seed * 7919 + signal});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sessions, HangUpSignal, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) {
                           return KindName(info.param.kind) + "_" +
                                  sigabbrev_np(info.param.signal) + "_" +
                                  std::to_string(info.param.seed);
                         });

// Start-up held where it waits when the signal comes, each of the three signals: with a
// slow disk at INFO.1 (its open held 1.5 s, through the signal), in the banner's second, at
// INFO.1 refused as another node's (the trap's wait between tries), and at the ANSI
// question the caller leaves unanswered. Before the record is in, the door ends once the
// step returns (a wait of start-up at once) with nothing of LORD's written; at the question
// the record is in, and it is saved. Either way within a second of FatalExit's message.
enum class Hold { kSlowOpen, kBanner, kBusyFile, kAnsiQuestion };

struct HoldCase {
  Hold hold;
  int signal;
};

std::string HoldName(Hold hold) {
  switch (hold) {
    case Hold::kSlowOpen:
      return "SlowOpen";
    case Hold::kBanner:
      return "Banner";
    case Hold::kBusyFile:
      return "BusyFile";
    case Hold::kAnsiQuestion:
      return "AnsiQuestion";
  }
  return "";
}

void PrintTo(const HoldCase& c, std::ostream* os) {
  PrintFields(os, "hold", HoldName(c.hold), "signal", std::string("SIG") + sigabbrev_np(c.signal));
}

constexpr int kSlowOpenMs = 1500;

// Each file of LORD's directory, its bytes and when it was last written; the door's own
// log left out.
std::map<std::string, std::pair<std::string, int64_t>> LordFiles(const std::string& lordDir) {
  std::map<std::string, std::pair<std::string, int64_t>> files;
  for (const auto& entry : fs::directory_iterator(lordDir)) {
    const std::string name = entry.path().filename();
    if (name == "VORNIK.ERR") continue;
    struct stat info {};
    stat(entry.path().c_str(), &info);
    files[name] = {ReadTextFile(entry.path()),
                   info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
  }
  return files;
}

class StartupHold : public DoorProcess, public ::testing::WithParamInterface<HoldCase> {
 protected:
  void SetUp() override { Prepare(Kind::kFossil); }

  // Reads the shim's report of the door's openings until a line ends in `file`.
  bool ReportedOpen(const std::string& file, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      ReadReport();
      for (size_t at = report.find(file + "\n"); at != std::string::npos;
           at = report.find(file + "\n", at + 1)) {
        if (at + file.size() + 1 > reportSeen) {
          reportSeen = at + file.size() + 1;
          return true;
        }
      }
      std::string seen;
      Drain(caller, &seen);
      usleep(2000);
    }
    return false;
  }

  void ReadReport() {
    char buffer[4096];
    for (ssize_t got; (got = read(reportFd, buffer, sizeof buffer)) > 0;)
      report.append(buffer, got);
  }

  // Until the caller is asked the ANSI question; nothing is answered.
  bool Asked(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::string seen;
    char buffer[4096];
    while (Clock::now() < end && seen.find("\x1b[6n") == std::string::npos) {
      pollfd ready = {caller, POLLIN, 0};
      if (poll(&ready, 1, 10) > 0) {
        ssize_t got = read(caller, buffer, sizeof buffer);
        if (got <= 0) return false;
        seen.append(buffer, got);
      }
    }
    return seen.find("\x1b[6n") != std::string::npos;
  }

  int caller = -1;
  int reportFd = -1;
  std::string report;
  size_t reportSeen = 0;
};

TEST_P(StartupHold, EndsPromptlyWritingNothingBeforeTheRecordIsIn) {
  const HoldCase& c = GetParam();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  caller = ends[0];
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);  // the write end is the door's
  fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
  reportFd = pipeEnds[0];
  std::vector<std::string> environment = {"LD_PRELOAD=" OPEN_SHIM_LIBRARY,
                                          "GORS_SHIM_REPORT_FD=" + std::to_string(pipeEnds[1]),
                                          "GORS_SHIM_FILE=/INFO.1"};
  if (c.hold == Hold::kSlowOpen) {
    environment.push_back("GORS_SHIM_HOLD_MS=" + std::to_string(kSlowOpenMs));
  }
  if (c.hold == Hold::kBusyFile) environment.push_back("GORS_SHIM_REFUSE=1");
  // A sanitized build's door wants its runtime loaded first; the shim comes before it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer != nullptr ? sanitizer : "") +
                        ":verify_asan_link_order=0");
  const auto before = LordFiles(lord.lordDir);

  const pid_t child = Start(ends[1], ends[1], "", environment);
  close(ends[1]);
  close(pipeEnds[1]);
  // The moment: the open under way, 50 ms into the banner's second, 200 ms into the wait
  // after the first refusal, the question asked.
  double limit = 1.5;  // seconds from the signal to the end
  switch (c.hold) {
    case Hold::kSlowOpen:
      ASSERT_TRUE(ReportedOpen("/INFO.1", 10));
      limit += kSlowOpenMs / 1000.0;
      break;
    case Hold::kBanner:
      usleep(50000);
      break;
    case Hold::kBusyFile:
      ASSERT_TRUE(ReportedOpen("/INFO.1", 10));
      usleep(200000);
      break;
    case Hold::kAnsiQuestion:
      ASSERT_TRUE(Asked(10));
      break;
  }
  const auto signalled = Clock::now();
  ASSERT_EQ(kill(child, c.signal), 0);
  EXPECT_EQ(WaitExit(child, {caller}, 10.0), 0);
  const double took = std::chrono::duration<double>(Clock::now() - signalled).count();
  EXPECT_LT(took, limit) << "ended " << took << " s after the signal";
  ReadReport();
  close(caller);
  close(reportFd);

  const std::string log = ErrorLog();
  const auto after = LordFiles(lord.lordDir);
  if (c.hold == Hold::kAnsiQuestion) {
    EXPECT_NE(after.at("PLAYER.DAT"), before.at("PLAYER.DAT")) << "not saved";
    EXPECT_EQ(ReadLines(lord.lordDir + "/INFO.1").at(3), "FAIRY NO") << "INFO.1 not rewritten";
    EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
    return;
  }
  EXPECT_EQ(after, before) << "something of LORD's was written";
  EXPECT_NE(log.find("Caller hung up during start-up!!, Terminating...\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("File access error"), std::string::npos) << log;
  // Nothing of the step after the held one was done.
  EXPECT_EQ(report.find("NODE1.DAT"), std::string::npos) << report;
}

std::vector<HoldCase> HoldCases() {
  std::vector<HoldCase> cases;
  for (Hold hold : {Hold::kSlowOpen, Hold::kBanner, Hold::kBusyFile, Hold::kAnsiQuestion}) {
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) cases.push_back({hold, signal});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, StartupHold, ::testing::ValuesIn(HoldCases()),
                         [](const auto& info) {
                           return HoldName(info.param.hold) + "_" + sigabbrev_np(info.param.signal);
                         });

// Started with a standard stream closed, a FOSSIL session has no connection to talk to:
// nothing else may take the stream's number and pass for the caller.
class ClosedStream : public ::testing::TestWithParam<int> {};

TEST_P(ClosedStream, FossilSessionEndsWithTheInitializationError) {
  TempDir dir;
  SampleLord lord = MakeSampleLord(dir.path());
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(lord.lordDir, lord.node, info);
  const std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
  const std::string drop = ReadTextFile(lord.lordDir + "/INFO.1");
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], 0);
    dup2(ends[1], 1);
    close(GetParam());
    if (chdir(lord.lordDir.c_str()) != 0) _exit(126);
    std::string cp = "/CP" + lord.igmDir;
    execl(GORSWALD_BINARY, GORSWALD_BINARY, cp.c_str(), "/N1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  int status = -1;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (waitpid(child, &status, WNOHANG) == 0 && Clock::now() < end) {
    std::string seen;
    Drain(ends[0], &seen);
    usleep(5000);
  }
  close(ends[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = ReadTextFile(lord.lordDir + "/VORNIK.ERR");
  EXPECT_NE(log.find("Fossil Initialization error!!!, Terminating...\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("Carrier Lost"), std::string::npos) << log;
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/PLAYER.DAT"), players);
  EXPECT_EQ(ReadTextFile(lord.lordDir + "/INFO.1"), drop);
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStream, ::testing::Values(0, 1), [](const auto& info) {
  return std::string(info.param == 0 ? "Input" : "Output");
});

}  // namespace
