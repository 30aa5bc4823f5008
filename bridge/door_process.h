#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A door process with its standard input and output on one end of a socketpair.
struct DoorProcess {
  pid_t pid = -1;
  int link = -1;      // our end, non-blocking and close-on-exec
  int errors = -1;    // what the door writes on its standard error, the same
  std::string error;  // why it did not start
};

// Starts `program` with `args` as argv[1...] (no shell), in its own session in workDir, its
// environment ours with `settings` ("NAME=value") put in; its standard error a pipe to us.
DoorProcess StartDoor(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const std::vector<std::string>& settings);
