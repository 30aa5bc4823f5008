#include "lordsim/door_launch.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {

// Like system(): while the door shares our terminal, the interrupt keys are the door's.
class InterruptsIgnored {
 public:
  explicit InterruptsIgnored(bool active) : active_(active) {
    if (!active_) return;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~InterruptsIgnored() {
    if (!active_) return;
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }

 private:
  bool active_;
  struct sigaction oldInt_ = {};
  struct sigaction oldQuit_ = {};
};

// A door on our terminal may end (a crash, a kill) with the terminal still in its raw
// mode; the settings from before it started are put back once it has ended.
class TerminalKept {
 public:
  explicit TerminalKept(bool active) : kept_(active && tcgetattr(STDIN_FILENO, &saved_) == 0) {}
  ~TerminalKept() {
    termios now = {};
    if (!kept_ || tcgetattr(STDIN_FILENO, &now) != 0) return;
    if (std::memcmp(&now, &saved_, sizeof now) != 0) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }

 private:
  termios saved_ = {};
  bool kept_;
};

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void StartChild(const DoorCommand& command, const std::string& workDir, int callerFd,
                             int errorPipe, const std::vector<char*>& argv) {
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  // A remote caller's door keeps running when the sysop interrupts lordsim.
  if (callerFd >= 0) setpgid(0, 0);
  int failure = 0;
  if (chdir(workDir.c_str()) != 0) failure = errno;
  if (!failure && callerFd >= 0 &&
      (dup2(callerFd, STDIN_FILENO) < 0 || dup2(callerFd, STDOUT_FILENO) < 0))
    failure = errno;
  if (!failure) {
    if (callerFd > STDOUT_FILENO) close(callerFd);
    execv(command.program.c_str(), argv.data());
    failure = errno;
  }
  // The parent learns why through the close-on-exec pipe.
  (void)!write(errorPipe, &failure, sizeof failure);
  _exit(127);
}

}  // namespace

DoorExit RunDoorProgram(const DoorCommand& command, const std::string& workDir, int callerFd) {
  DoorExit result;
  std::vector<char*> argv;
  for (const std::string& word : command.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  TerminalKept terminal(callerFd < 0);
  InterruptsIgnored interrupts(callerFd < 0);
  pid_t child = fork();
  if (child == 0) StartChild(command, workDir, callerFd, pipeFds[1], argv);
  close(pipeFds[1]);
  if (child < 0) {
    result.error = std::string("fork: ") + std::strerror(errno);
    close(pipeFds[0]);
    return result;
  }
  int childError = 0;
  ssize_t got;
  do got = read(pipeFds[0], &childError, sizeof childError);
  while (got < 0 && errno == EINTR);
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got == sizeof childError) {
    result.error =
        "cannot run " + command.program + " in " + workDir + ": " + std::strerror(childError);
    return result;
  }
  result.started = true;
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

std::string DescribeExit(const DoorExit& exit) {
  if (!exit.started) return exit.error;
  if (exit.exited) return "exit code " + std::to_string(exit.code);
  return "killed by signal " + std::to_string(exit.code);
}
