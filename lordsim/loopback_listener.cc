/*
 * Accepts TCP callers on the loopback address. Open must succeed before Accept is called; the
 * destructor closes the listening socket, while each accepted connection belongs to whoever called
 * Accept.
 */
#include "lordsim/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it has to be called before anything else can change it.
std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackListener::Open(int port, std::string* error) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = Failed("socket");
    return false;
  }
  int on = 1;
  // Lets a restarted listener bind its port again while old connections are still in TIME_WAIT.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    *error = Failed("bind 127.0.0.1");
    return false;
  }
  if (listen(fd_, 4) != 0) {
    *error = Failed("listen");
    return false;
  }
  // With port 0 the number is known only after the bind, so it is read back from the socket.
  getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

int LoopbackListener::Accept(std::string* error) {
  int caller;
  do caller = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  while (caller < 0 && errno == EINTR);
  if (caller < 0) *error = Failed("accept");
  return caller;
}
