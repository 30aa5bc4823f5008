#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// What a program printed (standard output and error together) and how it ended.
struct ProgramRun {
  int status = -1;  // the exit code, or -1 when it did not exit normally
  std::string output;
  std::string errors;  // standard error, when asked for apart (RunOptions::splitErrors)
};

// How a program is run, beyond its arguments.
struct RunOptions {
  std::string input;
  std::string workDir = ".";
  bool splitErrors = false;  // standard error into ProgramRun::errors, not into output
  int uid = -1;              // as root: run as this user and group (-1: as we are), a
  int gid = -1;              // program with a folder in its name from a copy it can reach
};
ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options);

// Runs argv[0] (searched on PATH) in workDir with `input` on its standard input and waits
// for it. No shell is involved.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& workDir = ".");

// The minutes left a door writes back after a visit of a few seconds on the real clock:
// the full time, or one less once the clock's minute has turned meanwhile.
bool IsMinutesLeftAfterShortVisit(const std::string& line, int full);

// A program left running, its standard output and error read through a pipe.
class SpawnedProgram {
 public:
  explicit SpawnedProgram(const std::vector<std::string>& argv);
  ~SpawnedProgram();  // kills the program if it still runs
  SpawnedProgram(const SpawnedProgram&) = delete;
  SpawnedProgram& operator=(const SpawnedProgram&) = delete;

  // Reads output until it holds `text`; false when the program ends or limitSeconds pass
  // first.
  bool ReadUntil(const std::string& text, int limitSeconds);
  // Reads to the end of the output and waits for the program: its ProgramRun. A program
  // still running after limitSeconds is killed (status -1).
  ProgramRun Finish(int limitSeconds);
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  bool ReadSome(int timeoutMilliseconds);
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};
