/*
 * Starts a program with a socket or two pipes as its standard input and output, and plays the
 * caller at the other end. ReadUntil and WaitExit both read fd_ and pass the bytes through Absorb,
 * which strips telnet commands and appends the rest to `received`. A descriptor of -1 means that
 * direction is closed; with a socket, fd_ and sendFd_ are the same descriptor, which the closing
 * code has to allow for.
 */
#include "tests/support/socket_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <utility>

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSb = 250;
constexpr unsigned char kSe = 240;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

SocketCaller::SocketCaller(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir, Line line) {
  // Each [0] is the caller's end and [1] the door's; a socket is both. Closed on exec: a
  // program the test starts later (tmux) must not hold the line open.
  int keys[2];
  int shown[2];
  if (line == Line::kSocket) {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, keys) != 0)
      throw std::runtime_error("socketpair");
    shown[0] = keys[0];
    shown[1] = keys[1];
  } else {
    if (pipe2(keys, O_CLOEXEC) != 0 || pipe2(shown, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::swap(keys[0], keys[1]);  // the caller writes the keys, the door reads them
  }
  pid_ = fork();
  if (pid_ == 0) {
    // The copies made by dup2 lack the close-on-exec flag, so 0 and 1 survive execv while the
    // original ends close.
    dup2(keys[1], 0);
    dup2(shown[1], 1);
    // A relative program path is resolved from `dir`, as the change comes first. _exit skips the
    // exit handlers and buffers inherited from the test; 126 and 127 reach it through WaitExit.
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held the door's end open, reading would never reach end of stream. A socket
  // has one descriptor in both arrays, which must be closed only once.
  close(keys[1]);
  if (shown[1] != keys[1]) close(shown[1]);
  fd_ = shown[0];
  sendFd_ = keys[0];
  // Writing to a door that has gone then fails with an error, which Send throws, and does not kill
  // the test process.
  signal(SIGPIPE, SIG_IGN);
}

SocketCaller::~SocketCaller() {
  HangUp();
  if (pid_ > 0 && WaitExit(0) == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Telnet: IAC + one command byte (+ option for WILL/WONT/DO/DONT), IAC SB ... IAC SE.
void SocketCaller::Absorb(const char* bytes, size_t size) {
  // The state is a member, so a command split between two reads is still recognised. For 255 253 1
  // 'A' it goes 0, 1, 2, 0 and only 'A' is kept; 255 255 yields one literal 255.
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    switch (telnetState_) {
      case 0:
        if (c == kIac) {
          telnetState_ = 1;
        } else {
          received += static_cast<char>(c);
        }
        break;
      case 1:
        if (c == kIac) {
          received += static_cast<char>(c);
          telnetState_ = 0;
        } else if (c == kSb) {
          telnetState_ = 3;
        } else if (c >= 251) {
          telnetState_ = 2;
        } else {
          telnetState_ = 0;
        }
        break;
      case 2:  // the option of WILL/WONT/DO/DONT
        telnetState_ = 0;
        break;
      case 3:  // inside a subnegotiation
        if (c == kIac) telnetState_ = 4;
        break;
      case 4:
        // Only 240 after a 255 ends the subnegotiation; a doubled 255 inside it is data.
        telnetState_ = c == kSe ? 0 : 3;
        break;
    }
  }
}

bool SocketCaller::ReadUntil(const std::string& text, double seconds) {
  auto start = std::chrono::steady_clock::now();
  // Looks through everything received so far, so text that came before the call matches at once.
  while (received.find(text) == std::string::npos) {
    double left = seconds - SecondsSince(start);
    if (left <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // The added millisecond keeps a remainder such as 0.0004 s from becoming a zero timeout and a
    // busy loop.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char chunk[4096];
    ssize_t got = read(fd_, chunk, sizeof chunk);
    if (got <= 0) return received.find(text) != std::string::npos;
    Absorb(chunk, static_cast<size_t>(got));
  }
  return true;
}

void SocketCaller::Send(const std::string& bytes) {
  // A partial write counts as failure too.
  if (write(sendFd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("send to the door failed");
  }
}

void SocketCaller::HangUp() {
  // Pipes have a separate sending end to close here; a socket's single descriptor is left to
  // StopReading. A second call does nothing.
  if (sendFd_ != fd_ && sendFd_ >= 0) close(sendFd_);
  sendFd_ = -1;
  StopReading();
}

void SocketCaller::StopReading() {
  if (fd_ >= 0) close(fd_);
  // Compared before fd_ is cleared: closing a socket ends sending as well.
  if (sendFd_ == fd_) sendFd_ = -1;
  fd_ = -1;
}

int SocketCaller::WaitExit(double seconds) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // Forgets the reaped process, so the destructor cannot signal a reused id.
      pid_ = -1;
      // Death by signal gives 128 plus its number, such as 137 for SIGKILL (9).
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Checked after waitpid, so a limit of 0 still polls once, as the destructor relies on.
    if (SecondsSince(start) >= seconds) return -1;
    // Drain what the door still sends so it never blocks on a full socket.
    if (fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char chunk[4096];
        ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got > 0) Absorb(chunk, static_cast<size_t>(got));
      }
    } else {
      usleep(20000);
    }
  }
}
