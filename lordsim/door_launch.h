#pragma once

#include <string>

#include "lordsim/door_command.h"

// How the door's process ended.
struct DoorExit {
  bool started = false;  // false: fork or exec failed, `error` says why
  bool exited = false;   // ended by exit(); otherwise by a signal
  int code = 0;          // the exit code, or the signal number
  std::string error;
};

// Runs the door as LORD does: in LORD's directory, with the command's words as its argv
// (no shell is involved), and waits for it to end. With callerFd -1 the door inherits our
// standard streams, and a terminal there gets back the settings it had before the door;
// otherwise callerFd becomes the door's standard input and output.
DoorExit RunDoorProgram(const DoorCommand& command, const std::string& workDir, int callerFd);

// "exit code 0", "killed by signal 9" or the reason it did not start.
std::string DescribeExit(const DoorExit& exit);
