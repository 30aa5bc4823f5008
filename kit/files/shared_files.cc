#include "kit/files/shared_files.h"

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "platform/platform.h"

int16_t FileExists(const std::string& path) {
  return platform().files->IsRegularFile(path) ? 1 : 0;
}

// The one retry rule: each try starts with the trap's request cleared, and the trap sets it
// again when it waits a refusal out.
bool RepeatWhileTrapAsks(const std::function<bool()>& attempt) {
  do {
    run().session.retryFlag = 0;
    if (attempt()) return true;
  } while (run().session.retryFlag == 1);
  return false;
}

bool RetryWhileTrapAsks(const std::function<int()>& operation) {
  return RepeatWhileTrapAsks([&] {
    int error = operation();
    if (error == 0) return true;
    ErrorTrap(error);
    return false;
  });
}

FileHandle OpenShared(const std::string& path, OpenMode mode) {
  FileHandle file = -1;
  const bool opened = RetryWhileTrapAsks([&] {
    const int error = platform().files->Open(path, mode, &file);
    // A FIFO, a folder or a link out of the drives is refused as a busy file is: the
    // sysop is told what stands there.
    if (const std::string there = error != 0 ? WhatStandsAt(path) : ""; !there.empty()) {
      NoteAtEnd(path + " was refused: " + there);
    }
    return error;
  });
  if (!opened) return -1;
  run().session.retryCount = 0;
  return file;
}

// A line that could not be read is taken as empty, as when the trap goes on behind it.
std::string ReadTextLine(FileHandle file) {
  std::string line;
  if (!RetryWhileTrapAsks([&] { return platform().files->ReadLine(file, &line); })) line.clear();
  return line;
}

bool ReadTextLineUntilEnd(FileHandle file, std::string* line) {
  bool atEnd = false;
  RetryWhileTrapAsks([&] {
    int error = platform().files->ReadLine(file, line);
    // The end of the file is answered as 0 so that it does not reach the trap; atEnd carries it
    // out to the caller.
    atEnd = error == dos_error::kInputPastEnd;
    return atEnd ? 0 : error;
  });
  return !atEnd;
}

void CloseFile(FileHandle file) {
  int error = platform().files->Close(file);
  if (error != 0) ErrorTrap(error);
}
