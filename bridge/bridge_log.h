#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>

// gorsbridge's log on its standard error: one write a line, "gorsbridge: " and the text,
// with the local date and time before it unless the journal takes the stream (it stamps
// each line itself). Whatever a line carries from outside (a tail, a player's name, a
// door's words) reaches the sysop's terminal only as printable ASCII.
class BridgeLog {
 public:
  BridgeLog(std::ostream& out, bool stamped) : out_(out), stamped_(stamped) {}
  void Line(const std::string& text);

 private:
  std::ostream& out_;
  bool stamped_;
};

// The local date and time as the log writes them: "2027-01-03 01:27:42".
std::string LogTime(std::time_t when);

// Every byte outside printable ASCII as \xHH.
std::string EscapedForLog(std::string_view bytes);

// Whether standard error is the journal's stream, as systemd tells a service it started:
// JOURNAL_STREAM holds "device:inode" of that stream.
bool StandardErrorIsTheJournal();
