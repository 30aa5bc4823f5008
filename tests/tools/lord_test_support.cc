/*
 * Runs programs for tests and collects their standard output and error through one pipe, in the
 * order written. RunProgram feeds the input and blocks until the program ends, while
 * SpawnedProgram leaves it running so that a test can wait for text first. ReadUntil and Finish
 * both read through ReadSome, which appends to output_, so Finish also returns what earlier waits
 * had read.
 */
#include "tests/tools/lord_test_support.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  char pattern[] = "/tmp/lsXXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string DosPath(const std::string& linuxPath) {
  std::string dos = "C:";
  // For example, /tmp/lsab becomes C:\TMP\LSAB.
  for (char c : linuxPath) dos += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return dos;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      const std::string& workDir) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(in[0]);
    // If the child kept this write end, its own standard input would never reach its end.
    close(in[1]);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    if (chdir(workDir.c_str()) == 0) execvp(args[0], args.data());
    // Reached only when chdir or execvp fails; _exit leaves the parent's copied stdio buffers
    // unflushed.
    _exit(127);
  }
  close(in[0]);
  // While the parent held this end open, the read loop below would never see the end of the
  // output.
  close(out[1]);
  // The inputs here are small enough for the pipe's buffer.
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  ProgramRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    run.output.append(buffer, static_cast<size_t>(got));
  }
  // The output is drained before waitpid, since a child blocked on a full pipe could not exit.
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

SpawnedProgram::SpawnedProgram(const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> args;
    for (const std::string& word : argv) args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
}

SpawnedProgram::~SpawnedProgram() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
}

bool SpawnedProgram::ReadSome(int timeoutMilliseconds) {
  pollfd ready = {out_, POLLIN, 0};
  // A timeout also gives true, which means only that the stream may still bring more; false means
  // it ended or failed.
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
  // The search covers everything read so far, so text split between two reads is still found, and
  // text already there returns at once.
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end || !ReadSome(100)) return false;
  }
  return true;
}

ProgramRun SpawnedProgram::Finish(int limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (ReadSome(100)) {
    // Past the limit the child is killed but the loop goes on, so output still in the pipe is
    // kept; the status then becomes -1, as for any death by signal.
    if (std::chrono::steady_clock::now() > end) kill(pid_, SIGKILL);
  }
  ProgramRun run;
  run.output = output_;
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a process id that has been reaped and may be reused.
  pid_ = -1;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

ProgramRun InstallWithGorsinst(const SampleLord& lord) {
  // Five answers, a key, Y to confirm, a key.
  const std::string answers =
      DosPath(lord.lordDir) + "\n" + DosPath(lord.igmDir) + "\nThe Test Lodge\nSam\nSysop\n\nY\n\n";
  return RunProgram({GORSINST_BINARY}, answers, lord.igmDir);
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteTextFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}
