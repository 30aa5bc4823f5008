/*
 * Takes the bridge from its command line to its running loop. The arguments are parsed, the drive
 * roots and the door are tested, and then either one board tail is checked or the server is set up
 * and run. A step that fails logs its reason and ends the program, so the loop starts only after
 * all of them succeeded. Exit code 2 stands for bad usage or an unknown user name, 1 for other
 * setup failures.
 */
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "bridge/bridge_log.h"
#include "bridge/bridge_options.h"
#include "bridge/bridge_server.h"
#include "bridge/peer_guard.h"
#include "bridge/setup_check.h"
#include "platform/files.h"

namespace {

// The module beside this program, as make install and the build directory lay them out.
std::string DoorBesideUs() {
  std::error_code failure;
  // The link names the real executable, so a start through a symlink still finds the neighbour of
  // the file itself.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
  return (self.parent_path() / "gorswald").string();
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsProgram(const std::string& path) {
  struct stat info;
  // access alone would also accept a directory with search permission, hence the test for a
  // regular file.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A message of several lines (a configuration's problems), a log line each.
void SayEach(BridgeLog& log, const std::string& text) {
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    log.Line(text.substr(start, end - start));
  // The rest after the last newline, which is the whole text when it has none.
  log.Line(text.substr(start));
}

}  // namespace

int main(int argc, char** argv) {
  BridgeLog log(std::cerr, !StandardErrorIsTheJournal());
  BridgeOptions options;
  std::string error;
  switch (ParseBridgeArgs(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case BridgeCommand::kHelp:
      std::cout << BridgeUsage();
      return 0;
    case BridgeCommand::kVersion:
      std::cout << "gorsbridge " GORS_VERSION "\n";
      return 0;
    case BridgeCommand::kBadUsage:
      SayEach(log, error);
      std::cerr << BridgeUsage();
      return 2;
    case BridgeCommand::kRun:
    case BridgeCommand::kCheck:
      break;
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* root = options.drives.Root(letter);
    if (root != nullptr && !IsDirectory(*root)) {
      log.Line(std::string("drive ") + letter + ": " + *root + " is not a directory");
      return 1;
    }
  }
  const std::string door = options.door.empty() ? DoorBesideUs() : options.door;
  if (!IsProgram(door)) {
    log.Line(door + " is not a program this user can run");
    return 1;
  }
  // Done before any signal is blocked, so the door this check forks inherits the mask the bridge
  // was started with.
  if (!options.checkTail.empty()) return CheckBoardTail(options, door, std::cout);

  // The loop takes its signals from a descriptor; doors get them unblocked again.
  sigset_t handled;
  sigemptyset(&handled);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, signal);
  // Blocked before the descriptor is made: a signal arriving in between stays pending for it,
  // where an unblocked SIGTERM would end the process.
  sigprocmask(SIG_BLOCK, &handled, nullptr);
  int signals = signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
  // Writing to a peer that has closed then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  std::set<uid_t> users;
  if (!PeerGuard::UsersByName(options.allowUsers, &users, &error)) {
    log.Line(error);
    return 2;
  }
  PosixFileSystem files;
  BridgeServer server(options, users, door, files, log);
  if (signals < 0) error = "signalfd failed";
  // A failed signalfd skips both calls, so its message is not overwritten. A negative port means
  // dialling only.
  if (signals < 0 || (options.port >= 0 && !server.Listen(&error)) ||
      !server.PrepareDials(&error)) {
    log.Line(error);
    return 1;
  }
  for (const std::string& notice : options.notices) log.Line(notice);
  std::string serving;
  if (options.port >= 0)
    serving = "listening on " + options.bind + " port " + std::to_string(server.Port());
  for (const BridgeOptions::Dial& dial : options.connects)
    serving += (serving.empty() ? "dialling " : ", dialling ") + dial.Text();
  log.Line(serving + ", drives " + options.drives.Text() + ", door " + door);
  server.Run(signals);
  return 0;
}
