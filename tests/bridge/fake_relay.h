#pragma once

#include <string>
#include <vector>

#include "bridge/relay_framing.h"

// The DOS relay's side of the bridge port: a real TCP connection to gorsbridge.
class FakeRelay {
 public:
  explicit FakeRelay(int port);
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
  // Reads until the host has closed (true) or `seconds` pass.
  bool WaitClosed(double seconds = 10);

  const relay::Event* Frame(relay::Code code) const;
  // The data received before the first frame of that code; all of it when none came.
  std::string DataBefore(relay::Code code) const;

  std::string data;  // every data byte the host sent, decoded
  struct Received {
    relay::Event frame;
    size_t dataBefore;  // how much data had come before it
  };
  std::vector<Received> frames;
  bool errors = false;  // the host's stream broke the framing
  bool closed = false;

 private:
  bool ReadSome(double seconds);
  int fd_ = -1;
  relay::Decoder decoder_;
};
