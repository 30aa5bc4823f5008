#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/owned_fd.h"

// A door process with its standard input and output on one end of a socketpair.
struct DoorProcess {
  pid_t pid = -1;
  OwnedFd link;       // our end, non-blocking and close-on-exec
  OwnedFd errors;     // what the door writes on its standard error, the same
  OwnedFd running;    // closes once the program runs; an error number on it says why not
  OwnedFd handBack;   // the write end of the door's kHandBackVariable pipe
  std::string error;  // why there is no process
};

// Starts `program` with `args` as argv[1...] (no shell), in its own session in workDir, its
// environment ours with `settings` ("NAME=value") put in and kHandBackVariable naming the
// read end of a pipe whose write end is `handBack`; its standard error a pipe to us.
// Returns once the process is made, without waiting for the program to run: ReadDoorRun
// tells that, from `running`, when it becomes readable.
DoorProcess StartDoor(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const std::vector<std::string>& settings);

enum class DoorRun { kNotYet, kRunning, kFailed };
// What the `running` descriptor says now; for kFailed the error number in *error.
DoorRun ReadDoorRun(int running, int* error);
