/*
 * Starts a program in a child process wired to the caller by a socketpair and three pipes, and
 * tells later whether its exec worked. StartDoor makes the channels and forks; RunChild puts the
 * child's ends in place and execs, while the parent keeps the others in the DoorProcess. The
 * running pipe is close-on-exec, so a successful exec shows as its end and a failed step as an
 * errno, which ReadDoorRun tells apart.
 */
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

// A setting replaces the inherited variable of its name. The '=' is part of the comparison, so a
// setting for PATH leaves PATHEXT alone.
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

// The pointers lead into `texts`, which must stay alive and unchanged until the exec; execve needs
// the null at the end.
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
  // Blocked and ignored signals stay so across exec: without this reset the door would inherit the
  // mask the bridge's caller set and could miss a SIGTERM.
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
  // Not exit(): that would run the parent's exit handlers and flush its copied buffers a second
  // time.
  _exit(127);
}

// Reads errno, so it must come straight after the call that failed; pid stays -1.
DoorProcess Failed(const char* what) {
  DoorProcess door;
  door.error = std::string(what) + ": " + std::strerror(errno);
  return door;
}

bool MakePipe(OwnedFd* readEnd, OwnedFd* writeEnd, int flags) {
  int ends[2];
  if (pipe2(ends, flags) != 0) return false;
  *readEnd = OwnedFd(ends[0]);
  *writeEnd = OwnedFd(ends[1]);
  return true;
}

bool MakePair(OwnedFd* ours, OwnedFd* theirs) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  *ours = OwnedFd(ends[0]);
  *theirs = OwnedFd(ends[1]);
  return true;
}

}  // namespace

DoorProcess StartDoor(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workDir, const std::vector<std::string>& settings) {
  DoorProcess door;
  // All that allocates is done before the fork, since the child may not.
  std::vector<std::string> argvTexts = {program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> withHandBack = settings;
  withHandBack.push_back(std::string(kHandBackVariable) + "=" + std::to_string(kHandBackFd));
  std::vector<std::string> envTexts = Environment(withHandBack);
  std::vector<char*> argv = Pointers(argvTexts);
  std::vector<char*> envp = Pointers(envTexts);

  // Ours and the child's end of each; what is made is closed on every way out.
  OwnedFd link, childLink, running, childRunning, errors, childErrors, handBack, childHandBack;
  if (!MakePair(&link, &childLink)) return Failed("socketpair");
  if (!MakePipe(&running, &childRunning, O_CLOEXEC)) return Failed("pipe");
  // O_NONBLOCK holds for both ends here: a full pipe fails the door's write instead of stalling
  // it.
  if (!MakePipe(&errors, &childErrors, O_CLOEXEC | O_NONBLOCK)) return Failed("pipe");
  if (!MakePipe(&childHandBack, &handBack, O_CLOEXEC)) return Failed("pipe");
  pid_t child = fork();
  if (child == 0)
    RunChild(program.c_str(), argv.data(), envp.data(), workDir.c_str(), childLink.get(),
             childErrors.get(), childHandBack.get(), childRunning.get());
  if (child < 0) return Failed("fork");
  // Only our end: the two ends of a socketpair have flags of their own, so the door's input and
  // output still block.
  fcntl(link.get(), F_SETFL, fcntl(link.get(), F_GETFL) | O_NONBLOCK);
  fcntl(running.get(), F_SETFL, fcntl(running.get(), F_GETFL) | O_NONBLOCK);
  door.pid = child;
  door.link = std::move(link);
  door.errors = std::move(errors);
  door.running = std::move(running);
  door.handBack = std::move(handBack);
  // Returning closes our copies of the child's ends. Were childRunning still open here, the
  // running pipe would never reach its end.
  return door;
}

DoorRun ReadDoorRun(int running, int* error) {
  int childError = 0;
  ssize_t got;
  do got = read(running, &childError, sizeof childError);
  while (got < 0 && errno == EINTR);
  // A pipe still open but empty fails with EAGAIN.
  if (got < 0) return DoorRun::kNotYet;
  // A write this small arrives whole, so any other count is the 0 of a closed pipe.
  if (got != sizeof childError) return DoorRun::kRunning;  // closed by the exec
  *error = childError;
  return DoorRun::kFailed;
}
