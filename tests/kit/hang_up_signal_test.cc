// The real program sent SIGHUP, SIGTERM or SIGINT at a moment of a visit drawn from a seed,
// in each kind of session: it ends within five seconds with exit code 0, as a lost carrier
// ends it (the player saved, the drop file rewritten, the loss logged) once the caller's
// record is loaded, writing nothing of the caller's before; the sysop's terminal and the
// serial device are given back as they were. And closed standard streams at the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/run/door_session.h"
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

class HangUpSignal : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    lord = MakeSampleLord(dir.path());
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.fairy = "fairy no";  // the rewrite makes it "FAIRY NO"
    if (GetParam().kind != Kind::kLocal) {
      info.comPort = 1;
      info.baudRate = 38400;
      info.driver = GetParam().kind == Kind::kFossil ? "FOSSIL" : "DIRECT";
    }
    WriteInfoFile(lord.lordDir, lord.node, info);
    std::string players = ReadTextFile(lord.lordDir + "/PLAYER.DAT");
    players.replace(0, kRecordSize, UntidyRecord(lord.players[0]));
    WriteTextFile(lord.lordDir + "/PLAYER.DAT", players);
    playersBefore = players;
    infoBefore = ReadTextFile(lord.lordDir + "/INFO.1");
  }

  // Starts the door with `in`/`out` as its standard streams; in a mount namespace of its
  // own with `serial` bound over /dev/ttyS0 when that is given.
  pid_t Start(int in, int out, const std::string& serial) {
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
    const std::string log =
        ReadTextFile(lord.lordDir + "/VORNIK.ERR") + ReadTextFile(lord.igmDir + "/VORNIK.ERR");
    EXPECT_NE(log.find("Carrier Lost!!, Terminating...\r\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(lord.lordDir + "/INFO$$$$.1"));
  }

  // The moment of the signal, drawn from the seed: from the first milliseconds of the
  // program (once it runs: before main a signal takes its default action in any program),
  // through start-up, to the main menu's key wait.
  int Moment() const {
    std::mt19937 draw(GetParam().seed);
    return std::uniform_int_distribution<int>(20, 3500)(draw);
  }

  TempDir dir;
  SampleLord lord;
  std::string playersBefore;
  std::string infoBefore;
  bool started = false;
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
