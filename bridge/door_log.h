#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a door writes on its standard error, taken line by line for the bridge's log: each
// line, and the door's own word on how its visit ended ("node <n> ended: <message>").
class DoorLog {
 public:
  // The lines completed by these bytes. A line longer than the log takes is cut.
  std::vector<std::string> Take(std::string_view bytes);
  // What is left when the door has gone: a last line without its line end.
  std::optional<std::string> Rest();

  // The visit's end as the log names it, from a line that tells it: "error: ...",
  // "timeout: ...", "carrier: ..." (a hang-up, also during start-up), "sysop: ..." or
  // "quit" (told before the farewell, so a hang-up during it is still a quit);
  // nothing for any other line.
  static std::optional<std::string> Ending(const std::string& line);

 private:
  std::string partial_;
};
