#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// A man in the middle on 127.0.0.1 for one telnet connection: passes the bytes both ways
// between the caller and the door's port and keeps a copy of what the door sent.
class RecordingProxy {
 public:
  explicit RecordingProxy(int doorPort);
  ~RecordingProxy();
  RecordingProxy(const RecordingProxy&) = delete;
  RecordingProxy& operator=(const RecordingProxy&) = delete;

  int port() const { return port_; }  // where the caller connects; -1 when it could not listen
  std::string DoorBytes();

 private:
  void Serve();
  void Pass(int caller, int door);

  int doorPort_;
  int listener_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string doorBytes_;
  std::thread thread_;
};
