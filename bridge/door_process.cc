#include "bridge/door_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/door_environment.h"

extern char** environ;

namespace {

std::vector<std::string> Environment(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const std::string& setting : settings) {
      std::string name = setting.substr(0, setting.find('=') + 1);
      replaced = replaced || text.rfind(name, 0) == 0;
    }
    if (!replaced) environment.push_back(text);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Where the door finds its end of the hand-back pipe.
constexpr int kHandBackFd = 3;

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void RunChild(const char* program, char* const* argv, char* const* envp,
                           const char* workDir, int link, int errors, int handBack, int errorPipe) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  // Its own session: no terminal of ours, and our interrupt keys are not its.
  setsid();
  int failure = 0;
  if (chdir(workDir) != 0) failure = errno;
  if (!failure && (dup2(link, STDIN_FILENO) < 0 || dup2(link, STDOUT_FILENO) < 0 ||
                   dup2(errors, STDERR_FILENO) < 0))
    failure = errno;
  // dup2 onto itself would leave it close-on-exec.
  if (!failure && handBack == kHandBackFd && fcntl(handBack, F_SETFD, 0) < 0) failure = errno;
  if (!failure && handBack != kHandBackFd && dup2(handBack, kHandBackFd) < 0) failure = errno;
  if (!failure) {
    // Another visit's descriptors must not live on in this door.
    close_range(kHandBackFd + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(program, argv, envp);
    failure = errno;
  }
  (void)!write(errorPipe, &failure, sizeof failure);
  _exit(127);
}

}  // namespace

DoorProcess StartDoor(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const std::vector<std::string>& settings) {
  DoorProcess door;
  std::vector<std::string> argvTexts = {program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> withHandBack = settings;
  withHandBack.push_back(std::string(kHandBackVariable) + "=" + std::to_string(kHandBackFd));
  std::vector<std::string> envTexts = Environment(withHandBack);
  std::vector<char*> argv = Pointers(argvTexts);
  std::vector<char*> envp = Pointers(envTexts);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    door.error = std::string("socketpair: ") + std::strerror(errno);
    return door;
  }
  int errorPipe[2];
  int errors[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) {
    door.error = std::string("pipe: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return door;
  }
  if (pipe2(errors, O_CLOEXEC | O_NONBLOCK) != 0) {
    door.error = std::string("pipe: ") + std::strerror(errno);
    for (int fd : {ends[0], ends[1], errorPipe[0], errorPipe[1]}) close(fd);
    return door;
  }
  int handBack[2];
  if (pipe2(handBack, O_CLOEXEC) != 0) {
    door.error = std::string("pipe: ") + std::strerror(errno);
    for (int fd : {ends[0], ends[1], errorPipe[0], errorPipe[1], errors[0], errors[1]}) close(fd);
    return door;
  }
  pid_t child = fork();
  if (child == 0)
    RunChild(program.c_str(), argv.data(), envp.data(), workDir.c_str(), ends[1], errors[1],
             handBack[0], errorPipe[1]);
  for (int fd : {ends[1], errorPipe[1], errors[1], handBack[0]}) close(fd);
  if (child < 0) {
    door.error = std::string("fork: ") + std::strerror(errno);
    for (int fd : {ends[0], errorPipe[0], errors[0], handBack[1]}) close(fd);
    return door;
  }
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  fcntl(errorPipe[0], F_SETFL, fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
  door.pid = child;
  door.link = ends[0];
  door.errors = errors[0];
  door.running = errorPipe[0];
  door.handBack = handBack[1];
  return door;
}

DoorRun ReadDoorRun(int running, int* error) {
  int childError = 0;
  ssize_t got;
  do got = read(running, &childError, sizeof childError);
  while (got < 0 && errno == EINTR);
  if (got < 0) return DoorRun::kNotYet;
  if (got != sizeof childError) return DoorRun::kRunning;  // closed by the exec
  *error = childError;
  return DoorRun::kFailed;
}
