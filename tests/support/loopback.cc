/*
 * Opens TCP sockets on the loopback address and finds port numbers that concurrent tests can hold.
 * Loopback builds the address that binding, connecting and the free-port probe share.
 * ListenOnLoopback builds on BindLoopback, and both hand the caller a descriptor to close, or -1.
 * ReservedPort walks the candidate list and keeps the first port whose lock file it can lock and
 * whose number can be bound.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

int BindLoopback(int port, int* chosen) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = Loopback(port);
  socklen_t size = sizeof address;
  // The structure goes in with the wanted port and comes back from getsockname with the real one,
  // so a request for port 0 yields the number the kernel picked.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *chosen = ntohs(address.sin_port);
  return fd;
}

int ListenOnLoopback(int port, int backlog, int* chosen) {
  const int fd = BindLoopback(port, chosen);
  if (fd >= 0 && listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectToLoopback(int port, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    close(fd);
    // The deadline is tested only after a failed try, so a limit of 0 still gets one attempt.
    if (std::chrono::steady_clock::now() >= end) return -1;
    usleep(50000);
  }
}

namespace {

// The ports the tests may reserve: below the ephemeral range, or above it when it starts low.
std::vector<int> ReservablePorts() {
  // These values stand when the range file cannot be opened.
  int low = 32768;
  int high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  std::vector<int> ports;
  // A low of 32768 gives 28672 to 32767, which is 4096 ports, so the second loop adds none; a low
  // of 1024 gives none here and the list starts at high + 1.
  for (int port = std::max(1024, low - 4096); port < low; ++port) ports.push_back(port);
  for (int port = high + 1; port <= 65535 && ports.size() < 4096; ++port) ports.push_back(port);
  return ports;
}

// Nothing has the port, not even a closed connection waiting out its time: bound without
// address reuse, as a program told the number may bind it.
bool Unused(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool free = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

}  // namespace

ReservedPort::ReservedPort() {
  for (int port : ReservablePorts()) {
    const std::string path = "/tmp/gorswald-test-port-" + std::to_string(port) + ".lock";
    const int lock = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0) continue;
    // The lock comes before the probe, so two tests do not bind the same candidate at once and
    // each take it for used.
    if (flock(lock, LOCK_EX | LOCK_NB) == 0 && Unused(port)) {
      lock_ = lock;
      port_ = port;
      return;
    }
    close(lock);
  }
  throw std::runtime_error("no port left to reserve");
}

ReservedPort::~ReservedPort() { close(lock_); }
