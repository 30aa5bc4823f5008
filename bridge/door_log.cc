/*
 * Cuts the bytes of a door's standard error into lines and sorts the line that tells a visit's end
 * into a kind. Bytes without a line end wait in partial_ from one Take to the next, until Rest
 * hands them over once; Ending keeps no state.
 */
#include "bridge/door_log.h"

namespace {

// Bounds partial_ when a door sends no line end: further bytes are dropped until the next '\n'.
constexpr size_t kLineLimit = 1000;

}  // namespace

std::vector<std::string> DoorLog::Take(std::string_view bytes) {
  std::vector<std::string> lines;
  for (char c : bytes) {
    if (c == '\n') {
      lines.push_back(partial_);
      partial_.clear();
    } else if (c != '\r' && partial_.size() < kLineLimit) {
      partial_ += c;
    }
  }
  return lines;
}

std::optional<std::string> DoorLog::Rest() {
  if (partial_.empty()) return std::nullopt;
  std::string rest;
  rest.swap(partial_);
  return rest;
}

std::optional<std::string> DoorLog::Ending(const std::string& line) {
  // "gorswald: node <n> ended: <message>"
  const std::string prefix = "gorswald: node ";
  const std::string told = " ended: ";
  if (line.rfind(prefix, 0) != 0) return std::nullopt;
  size_t at = prefix.size();
  const size_t digits = at;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  // "gorswald: node 12 ended: the caller quit" passes and gives "quit"; without a digit it is no
  // ending.
  if (at == digits || line.compare(at, told.size(), told) != 0) return std::nullopt;
  const std::string message = line.substr(at + told.size());
  if (message.rfind("Carrier Lost", 0) == 0 || message.rfind("Caller hung up", 0) == 0)
    return "carrier: " + message;
  if (message == "the caller quit") return "quit";
  if (message.rfind("the sysop ", 0) == 0) return "sysop: " + message;
  if (message.rfind("Time expired", 0) == 0 || message.rfind("KeyBoard TimeOut", 0) == 0)
    return "timeout: " + message;
  return "error: " + message;
}
