/*
 * Starts other programs for tests and collects their output and exit status. Launch does the fork
 * and exec for both ways of running: RunProgram feeds the input, reads to the end and waits, while
 * SpawnedProgram keeps the child running so that a test can read its output bit by bit. Output is
 * read until the pipe ends and only then is the child waited for, so a child with much to say is
 * not stuck on a full pipe.
 */
#include "tests/support/programs.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace {

// Pipes closed on exec, so that no other child holds an end open.
void OpenPipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Starts argv[0] (searched on PATH) in workDir, writing its output to `output` and its
// errors to `errors` (or `output` when -1), reading `input` unless that is -1, as the user
// and group given unless -1.
pid_t Launch(const std::vector<std::string>& argv, int input, int output,
             const std::string& workDir, int errors = -1, int uid = -1, int gid = -1) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child > 0) return child;
  // The copies dup2 makes do not carry close-on-exec, so the program keeps its standard streams
  // while the original pipe ends close at the exec.
  if (input >= 0) dup2(input, STDIN_FILENO);
  dup2(output, STDOUT_FILENO);
  dup2(errors >= 0 ? errors : output, STDERR_FILENO);
  // Groups are set while the process still has the rights to do so, before the user id changes.
  // Status 126 marks a failed switch, 127 a failed chdir or exec.
  if (gid >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(gid)) != 0)) _exit(126);
  if (uid >= 0 && setuid(static_cast<uid_t>(uid)) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
  args.push_back(nullptr);
  if (chdir(workDir.c_str()) == 0) execvp(args[0], args.data());
  _exit(127);
}

// A built program that another user is to run, copied into a folder anyone may enter: the
// clone holding the build may be one that only its owner can reach (a mktemp -d folder, or
// under /root). A program named without a folder is searched on PATH and runs as it is.
class CopyForAnotherUser {
 public:
  // Rewrites argv[0] to the copy's path, so the caller passes a vector of its own and keeps this
  // object until the program has ended.
  explicit CopyForAnotherUser(std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].find('/') == std::string::npos) return;
    namespace fs = std::filesystem;
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_exec |
                                        fs::perms::group_read | fs::perms::others_exec |
                                        fs::perms::others_read);
    const std::string copy = folder_.path() + "/" + fs::path(argv[0]).filename().string();
    fs::copy_file(argv[0], copy);
    argv[0] = copy;
  }

 private:
  TempDir folder_;
};

int ExitStatus(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& workDir) {
  int in[2];
  int out[2];
  OpenPipe(in);
  OpenPipe(out);
  const pid_t child = Launch(argv, in[0], out[1], workDir);
  close(in[0]);
  // The parent's write end must go, or the read loop would never see the end of the output.
  close(out[1]);
  // The inputs here are small enough for the pipe's buffer.
  (void)!write(in[1], input.data(), input.size());
  // Gives the child the end of its input; a program reading to the end would otherwise wait
  // forever.
  close(in[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(out[0]);
  run.status = ExitStatus(child);
  return run;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  if (!options.splitErrors && options.uid < 0 && options.gid < 0) {
    return RunProgram(argv, options.input, options.workDir);
  }
  std::vector<std::string> command = argv;
  std::optional<CopyForAnotherUser> copy;
  if (options.uid >= 0) copy.emplace(command);
  int in[2];
  int out[2];
  int err[2];
  OpenPipe(in);
  OpenPipe(out);
  OpenPipe(err);
  // Without splitErrors both streams go to out, and the err pipe simply reports its end once the
  // child's copy is closed.
  const pid_t child = Launch(command, in[0], out[1], options.workDir,
                             options.splitErrors ? err[1] : -1, options.uid, options.gid);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  (void)!write(in[1], options.input.data(), options.input.size());
  close(in[1]);
  ProgramRun run;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other, full one.
  pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.errors};
  for (int open = 2; open > 0;) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      char buffer[4096];
      ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(ends[i].fd);
        // poll skips negative descriptors, so a finished pipe is left out while the other is still
        // read.
        ends[i].fd = -1;
        --open;
      } else {
        into[i]->append(buffer, static_cast<size_t>(got));
      }
    }
  }
  run.status = ExitStatus(child);
  return run;
}

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv) {
  int out[2];
  OpenPipe(out);
  // Input -1 leaves the child with the test program's own standard input.
  pid_ = Launch(argv, -1, out[1], ".");
  close(out[1]);
  out_ = out[0];
}

SpawnedProgram::~SpawnedProgram() {
  // Finish sets pid_ to -1, so a child already waited for is not signalled here under a number
  // that may have been reused.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

// False means the output has ended or failed; a time-out gives true, so the callers keep their own
// deadlines.
bool SpawnedProgram::ReadSome(int timeoutMilliseconds) {
  pollfd ready = {out_, POLLIN, 0};
  if (poll(&ready, 1, timeoutMilliseconds) <= 0) return true;
  char buffer[4096];
  ssize_t got = read(out_, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return true;
  if (got <= 0) return false;
  output_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool SpawnedProgram::ReadUntil(const std::string& text, int limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  // Searches everything read so far, so a text that arrived during an earlier call is found at
  // once.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end || !ReadSome(100)) return false;
  }
  return true;
}

ProgramRun SpawnedProgram::Finish(int limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (ReadSome(100)) {
    // The loop goes on after the kill until the pipe ends, which keeps the last output; a child
    // killed here gets status -1.
    if (std::chrono::steady_clock::now() > end) kill(pid_, SIGKILL);
  }
  ProgramRun run;
  run.output = output_;
  run.status = ExitStatus(pid_);
  pid_ = -1;
  return run;
}

bool IsMinutesLeftAfterShortVisit(const std::string& line, int full) {
  // Allows for a minute boundary passed during the visit: with full = 60, "60" and "59" both hold,
  // "58" does not.
  return line == std::to_string(full) || line == std::to_string(full - 1);
}
