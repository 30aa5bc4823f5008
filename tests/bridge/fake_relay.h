#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "tests/bridge/relay_side.h"

// The DOS relay's side of the bridge port: a real TCP connection to gorsbridge, made to its
// port or taken from an emulator's port that it dialled.
class FakeRelay {
 public:
  explicit FakeRelay(int port);
  struct Accepted {
    int fd;
  };
  explicit FakeRelay(Accepted connection);
  ~FakeRelay();
  FakeRelay(const FakeRelay&) = delete;
  FakeRelay& operator=(const FakeRelay&) = delete;

  void SendRaw(const std::string& bytes);
  void SendData(const std::string& data) { SendRaw(relay::EncodeData(data)); }
  void SendHello(const std::string& tail) { SendRaw(relay::Hello(tail)); }
  void SendFrame(relay::Code code) { SendRaw(relay::Control(code)); }
  // Closes the connection, as an emulator does when it goes away.
  void Drop();

  // Reads until the data from `from` on holds `text` (true), or `seconds` pass or the host
  // closes.
  bool WaitData(const std::string& text, double seconds = 10, size_t from = 0);
  // Reads until a frame of that code has come (true), or `seconds` pass or the host closes.
  bool WaitFrame(relay::Code code, double seconds = 10);
  // Reads until `count` frames (keep-alives apart) have come (true), or `seconds` pass or
  // the host closes.
  bool WaitFrames(size_t count, double seconds = 10);
  // Reads until the host has closed (true) or `seconds` pass.
  bool WaitClosed(double seconds = 10);
  // Reads what comes for `seconds`, or until the host closes.
  void ReadFor(double seconds);
  // Reads for `seconds`: true when the host sent nothing more and kept the connection open,
  // as it keeps one the emulator made for the relay's next run.
  bool StaysQuiet(double seconds = 0.5);

  const relay::Event* Frame(relay::Code code) const;
  // The data received before the first frame of that code; all of it when none came.
  std::string DataBefore(relay::Code code) const;

  std::string data;  // every data byte the host sent, decoded
  struct Received {
    relay::Event frame;
    size_t dataBefore;    // how much data had come before it
    size_t framesBefore;  // how many frames (keep-alives apart)
    std::chrono::steady_clock::time_point at;
  };
  std::vector<Received> frames;      // keep-alives apart
  std::vector<Received> keepAlives;  // K
  bool errors = false;               // the host's stream broke the framing
  bool closed = false;

 private:
  bool ReadSome(double seconds);
  int fd_ = -1;
  relay::HostStreamReader decoder_;
};

// An emulator's bridge port that listens for the host (DOSBox nullmodem without server:):
// gorsbridge --connect dials it.
class ListeningPort {
 public:
  ListeningPort();  // on a free port of 127.0.0.1
  // A port of its own that refuses connections until Listen(): an emulator not up yet.
  struct Later {};
  explicit ListeningPort(Later);
  void Listen();
  ~ListeningPort();
  ListeningPort(const ListeningPort&) = delete;
  ListeningPort& operator=(const ListeningPort&) = delete;
  int port() const { return port_; }
  // The host's next connection as a relay's, or null when none comes within `seconds`.
  std::unique_ptr<FakeRelay> Accept(double seconds = 10);

 private:
  int fd_ = -1;
  int port_ = 0;
};
