/*
 * Plays the relay over a blocking TCP socket with no thread of its own: bytes are taken in only
 * while one of the waiting methods runs. These hand Until() a condition and ReadSome(), which
 * decodes what has come and adds it to data, frames and keepAlives; the condition looks at what
 * has gathered there, so earlier input may meet it. ListeningPort passes an accepted descriptor to
 * a FakeRelay, which then closes it.
 */
#include "tests/bridge/fake_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "tests/support/loopback.h"

namespace {

// The condition is tried before any read, so one already met returns true even with zero seconds.
bool Until(const std::function<bool()>& done, const std::function<bool(double)>& more,
           double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    double left = std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !more(left)) return done();
  }
  return true;
}

}  // namespace

FakeRelay::FakeRelay(int port) {
  fd_ = ConnectToLoopback(port);
  if (fd_ < 0) throw std::runtime_error("cannot connect to the bridge");
}

FakeRelay::FakeRelay(Accepted connection) : fd_(connection.fd) {}

FakeRelay::~FakeRelay() { Drop(); }

void FakeRelay::SendRaw(const std::string& bytes) {
  size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // MSG_NOSIGNAL turns a send on a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ssize_t sent = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    done += static_cast<size_t>(sent);
  }
}

void FakeRelay::Drop() {
  if (fd_ >= 0) close(fd_);
  // Keeps the destructor's own Drop() from closing the number again, which another socket may have
  // by then.
  fd_ = -1;
}

bool FakeRelay::ReadSome(double seconds) {
  if (fd_ < 0 || closed) return false;
  pollfd ready = {fd_, POLLIN, 0};
  // A timeout returns true and is left to Until()'s clock; false means that nothing more can come.
  // The added millisecond keeps a remainder such as 0.0004 s from becoming a poll of 0 ms and a
  // busy loop.
  if (poll(&ready, 1, static_cast<int>(seconds * 1000) + 1) <= 0) return true;
  char buffer[4096];
  ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) {
    closed = true;
    return false;
  }
  std::vector<relay::Event> events;
  decoder_.Feed(std::string_view(buffer, static_cast<size_t>(got)), &events);
  for (relay::Event& event : events) {
    if (event.kind == relay::Event::Kind::kData) data += event.bytes;
    if (event.kind == relay::Event::Kind::kFrame) {
      // Events are handled in stream order, so data already holds what came before this frame even
      // within one read: ab, a frame, then c gives a dataBefore of 2.
      Received received{event, data.size(), frames.size(), std::chrono::steady_clock::now()};
      (event.code == relay::Code::kKeepAlive ? keepAlives : frames).push_back(received);
    }
    if (event.kind == relay::Event::Kind::kError) errors = true;
  }
  return true;
}

bool FakeRelay::WaitData(const std::string& text, double seconds, size_t from) {
  return Until([&] { return data.find(text, from) != std::string::npos; },
               [&](double left) { return ReadSome(left); }, seconds);
}

bool FakeRelay::WaitFrame(relay::Code code, double seconds) {
  return Until([&] { return Frame(code) != nullptr; }, [&](double left) { return ReadSome(left); },
               seconds);
}

bool FakeRelay::WaitFrames(size_t count, double seconds) {
  return Until([&] { return frames.size() >= count; }, [&](double left) { return ReadSome(left); },
               seconds);
}

bool FakeRelay::WaitClosed(double seconds) {
  return Until([&] { return closed; }, [&](double left) { return ReadSome(left) || closed; },
               seconds);
}

void FakeRelay::ReadFor(double seconds) {
  Until([] { return false; }, [&](double left) { return ReadSome(left); }, seconds);
}

bool FakeRelay::StaysQuiet(double seconds) {
  const size_t dataBefore = data.size();
  // Keep-alives count here too, so one within the time breaks the quiet.
  const size_t framesBefore = frames.size() + keepAlives.size();
  ReadFor(seconds);
  return !closed && data.size() == dataBefore && frames.size() + keepAlives.size() == framesBefore;
}

// The result points into frames, so a later read that adds a frame may leave it dangling.
const relay::Event* FakeRelay::Frame(relay::Code code) const {
  for (const Received& r : frames) {
    if (r.frame.code == code) return &r.frame;
  }
  return nullptr;
}

std::string FakeRelay::DataBefore(relay::Code code) const {
  for (const Received& r : frames) {
    if (r.frame.code == code) return data.substr(0, r.dataBefore);
  }
  return data;
}

ListeningPort::ListeningPort() {
  fd_ = ListenOnLoopback(0, 4, &port_);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
}

ListeningPort::ListeningPort(Later) {
  fd_ = BindLoopback(0, &port_);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot bind: ") + std::strerror(errno));
}

void ListeningPort::Listen() {
  if (listen(fd_, 4) != 0)
    throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
}

ListeningPort::~ListeningPort() { close(fd_); }

std::unique_ptr<FakeRelay> ListeningPort::Accept(double seconds) {
  pollfd ready = {fd_, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(seconds * 1000)) <= 0) return nullptr;
  // SOCK_CLOEXEC keeps programs the test starts from inheriting the connection, which would hold
  // it open after Drop().
  const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<FakeRelay>(FakeRelay::Accepted{fd});
}
