/*
 * Wraps the platform's file calls so that a failure goes to the error trap, which either ends the
 * run or returns. Both retry loops clear retryFlag before each attempt and go round again only
 * when the trap has set it to 1, so a flag left by an earlier failure cannot cause a repeat.
 */
#include "kit/files/shared_files.h"

#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/run/run_ends.h"
#include "platform/platform.h"

int16_t FileExists(const std::string& path) {
  return platform().files->IsRegularFile(path) ? 1 : 0;
}

FileHandle OpenShared(const std::string& path, OpenMode mode) {
  FileHandle file = -1;
  do {
    run().session.retryFlag = 0;
    int error = platform().files->Open(path, mode, &file);
    if (error == 0) {
      run().session.retryCount = 0;
      return file;
    }
    ErrorTrap(error);
  } while (run().session.retryFlag == 1);
  return -1;
}

bool RetryWhileTrapAsks(const std::function<int()>& operation) {
  do {
    run().session.retryFlag = 0;
    int error = operation();
    if (error == 0) return true;
    ErrorTrap(error);
  } while (run().session.retryFlag == 1);
  return false;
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
