#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "lordsim/sample_lord.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

// A board's C: drive: a sample LORD set-up in C:\LORD\ and C:\GORSWALD\, installed by the
// real GORSINST and then given the DOS paths the emulator shows, with GORSWALD.EXE in the
// module's directory. The caller, player 1, is on COM1 driven directly at 38400 bit/s.
// SETCOM.COM and WAITCALL.COM (LORD's part in the batches) are in the root.
class BoardDrive {
 public:
  BoardDrive();
  const std::string& root() const { return dir_.path(); }
  // LORD's command line for node 1: its 3RDPARTY.DAT entry with the node put in.
  std::string moduleCommand;
  SampleLord lord;

 private:
  TempDir dir_;
};

// DOSBox booted headless on a drive: COM1 a nullmodem server that the caller connects to,
// COM2 a nullmodem port toward the host, both transparent. The autoexec runs C:\RUN.BAT
// (LORD's part) and DOSBox ends after it.
enum class HostLink {
  kDialsHost,      // COM2 a client of 127.0.0.1:hostPort, dialling when DTR rises
  kDialsHostOnce,  // the same, dialling once at boot (no usedtr)
  kHostDials,      // COM2 a server on hostPort that the host connects to
};
struct DosBoxSetup {
  std::string drive;
  int hostPort = 0;
  HostLink link = HostLink::kDialsHost;
  std::vector<std::string> batch;
};

class DosBox {
 public:
  explicit DosBox(const DosBoxSetup& setup);
  ~DosBox();  // kills DOSBox when it still runs
  DosBox(const DosBox&) = delete;
  DosBox& operator=(const DosBox&) = delete;

  int callerPort() const { return callerPort_.port(); }
  // Waits for DOSBox to end: its exit status, or -1 when it did not end in time.
  int WaitExit(double seconds);
  pid_t pid() const { return pid_; }

 private:
  TempDir confDir_;
  ReservedPort callerPort_;
  pid_t pid_ = -1;
};

// The caller at the far end of the board's COM1: a TCP client of DOSBox's nullmodem.
class LineCaller {
 public:
  ~LineCaller();
  bool Connect(int port, double seconds);
  void Send(const std::string& bytes);
  bool ReadUntil(const std::string& text, double seconds);
  bool ReadCount(size_t count, double seconds);
  void HangUp();
  std::string received;

 private:
  bool ReadSome(int milliseconds);  // false when the line closed
  int fd_ = -1;
};

// The host's end of COM2: a listener on an ephemeral port and the relay framing on the
// connection it accepts.
class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  // Connects to an emulator that listens for the host (HostLink::kHostDials).
  bool Connect(int port, double seconds);
  int port() const { return port_; }
  void StopListening();

  bool Accept(double seconds);
  // Reads until a whole hello has arrived; its version and tail.
  bool ReadHello(int* version, std::string* tail, double seconds);
  void SendPort(int flags, int port, int irq);
  void SendRefusal(const std::string& text);
  void SendControl(char code);
  void SendData(const std::string& bytes);  // escaped
  // Sends `bytes` as data while the relay lets it (stops at S, goes on at G).
  bool SendFlowControlled(const std::string& bytes, double seconds);
  bool ReadData(size_t count, double seconds);
  bool WaitFrame(char code, double seconds);
  void Close();  // the connection only

  std::string data;       // data bytes from the relay, unescaped
  std::string frames;     // control codes from the relay, in order (hellos as 'H')
  std::string noCarrier;  // the body of the last no-carrier frame (N)
  bool stopped = false;

 private:
  void StartConnection();  // a new connection: nothing received yet
  bool ReadSome(int milliseconds);
  void Decode(unsigned char byte);
  void SendRaw(const std::string& bytes);
  int listen_ = -1;
  int fd_ = -1;
  int port_ = 0;
  int state_ = 0;
  size_t need_ = 0;
  char bodyOf_ = 0;  // H or N
  std::string body_;
  std::string hello_;  // the body of the last hello
};
