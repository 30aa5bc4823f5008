#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bridge/relay_framing.h"
#include "bridge/switchboard.h"
#include "tests/bridge/relay_side.h"

// The switchboard on a clock of the test's own, with the kernel's part played in memory:
// each relay connection takes at once whatever it is given (unless held), each door starts at
// once and takes what comes for it, and each visit is ticked at its deadlines, as the loop's
// timers do. Times are seconds from the start. A hello's tail " /N<node>" plans a visit to
// that node; one without /N is refused.
class ClockedBridge {
 public:
  ClockedBridge();

  // What one connection's relay end has seen.
  struct Frame {
    relay::Code code;
    std::string body;
    double at;
    size_t dataBefore;  // how much data had come before it
  };
  struct RelayEnd {
    std::string data;
    std::vector<Frame> frames;  // keep-alives apart
    std::vector<double> keepAlives;
    bool held = false;       // takes nothing until let go
    double shutDownAt = -1;  // when the relay saw the end of the stream before the close
    double closedAt = -1;
    relay::HostStreamReader decoder;
  };
  // A door started for a connection.
  struct Door {
    uint64_t connection;
    int node;
    double startedAt;
    std::string input;  // what it was given
    std::vector<int> signals;
    std::vector<double> signalledAt;
    double linkClosedAt = -1;
    bool running = false;      // its program runs (the switchboard was told)
    double handedBackAt = -1;  // told that INFO.<node> is LORD's again
  };

  uint64_t Connect(bool dialled = false);
  void Hello(uint64_t connection, int node);
  // Bytes from the relay, read in one piece; `arrivedAt` when the last of them reached the
  // host (-1: now).
  void FromRelay(uint64_t connection, const std::string& bytes, double arrivedAt = -1);
  void Data(uint64_t connection, const std::string& data);
  void SendFrame(uint64_t connection, relay::Code code);
  void RelayGone(uint64_t connection);
  void Hold(uint64_t connection, bool held);
  // From the door that the connection's visit runs now (its last).
  void DoorSays(uint64_t connection, const std::string& bytes);
  void DoorExits(uint64_t connection, int status = 0);
  // The program of the connection's last door runs, or could not be run (`error`); doors
  // run at once unless doorsWaitToRun.
  void DoorRuns(uint64_t connection, const std::string& error = "");
  void Stop();
  // Moves the clock on to `seconds`, ticking every visit at each of its deadlines on the way.
  void RunUntil(double seconds);
  // The same without a tick on the way: the host stopped until then.
  void Freeze(double seconds);
  double now() const;

  bool Open(uint64_t connection) const { return board_.has(connection); }
  const Visit& visit(uint64_t connection) const { return board_.visit(connection); }
  std::vector<relay::Code> Codes(uint64_t connection) const;  // of the frames, in order
  // The doors started, in order.
  std::vector<Door> doors;
  std::map<uint64_t, RelayEnd> relays;
  std::vector<std::string> lines;  // the log
  std::vector<std::string> log;    // its ends, each from after its times on: how it ended
  bool doorsFail = false;          // the next doors cannot be started
  bool doorsWaitToRun = false;     // the next doors' programs run only at DoorRuns

 private:
  Door& LastDoor(uint64_t connection);
  void CarryOut();
  Visit& VisitOf(uint64_t connection);
  // The visit's orders to the board, as the loop hands them.
  void Pass(uint64_t connection, std::vector<Order> orders);
  void TakeRelayBytes(uint64_t connection);

  Now now_;
  Switchboard board_;
  uint64_t next_ = 1;
  std::vector<uint64_t> connections_;
};
