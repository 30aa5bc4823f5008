#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A caller at the far end of a socket (or of two pipes) that the real door uses as its
// standard streams. Telnet negotiations from the door are read past (left unanswered).
class SocketCaller {
 public:
  enum class Line { kSocket, kPipes };

  // Starts the program with one end of a socketpair as its standard input and output (or a
  // pipe to each), in directory `dir`.
  SocketCaller(const std::string& program, const std::vector<std::string>& args,
               const std::string& dir, Line line = Line::kSocket);
  ~SocketCaller();

  // Reads until `text` has arrived (true) or `seconds` pass (false).
  bool ReadUntil(const std::string& text, double seconds = 10);
  void Send(const std::string& bytes);
  void HangUp();  // closes the caller's end of the line
  // Pipes: closes the end the caller reads, and keeps the one it sends on.
  void StopReading();
  // Waits for the program to end; its exit status, or -1 when it did not end in time.
  int WaitExit(double seconds = 10);
  pid_t pid() const { return pid_; }

  std::string received;  // everything the door sent, telnet commands removed

 private:
  void Absorb(const char* bytes, size_t size);
  int fd_ = -1;      // what the door sends is read here
  int sendFd_ = -1;  // the door's standard input is written here (for a socket, fd_)
  pid_t pid_ = -1;
  int telnetState_ = 0;
};
