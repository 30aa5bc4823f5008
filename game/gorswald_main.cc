#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "dospath/drive_map.h"
#include "game/entry.h"
#include "kit/session/serve_caller.h"
#include "kit/session/startup_check.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/sysop_notes.h"
#include "lord/command_tail.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/door_environment.h"
#include "platform/files.h"
#include "platform/hang_up.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/node_lock.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "platform/speaker.h"
#include "platform/standard_streams.h"
#include "platform/stdio_fossil.h"
#include "platform/sysop_terminal.h"
#include "platform/watch_server.h"

namespace {

constexpr const char* kUsage =
    "usage: gorswald /CP<module directory> /N<node> [/HS<digit>] [/DB] [/M]\n"
    "       gorswald --check [--drive L=DIR]... /CP<module directory> /N<node>\n"
    "       gorswald --help | --version\n";

void PrintHelp() {
  std::cout << kUsage
            << "Gorsewald, a hunting module for LORD. LORD starts it for a caller with the\n"
               "line gorsinst put into 3RDPARTY.DAT; the caller's character is read from\n"
               "LORD's PLAYER.DAT and written back at the end.\n"
               "  /CP<dir>  the module's directory, which holds VORNIK.DAT\n"
               "  /N<node>  the caller's node: LORD's INFO.<node> and NODE<node>.DAT\n"
               "  /HS<d>    flow control of a direct serial port (1 XON/XOFF, 2 RTS/CTS)\n"
               "  /DB       the player's statistics on the sysop's status row\n"
               "  /M        the local cursor through the colour adapter\n"
               "  --check   go through what start-up reads, as the user the board runs doors\n"
               "            as, change nothing, and say what is wrong; exit 0 when all is well.\n"
               "            On a board whose DOS LORD runs in an emulator, --drive C=/srv/bbs\n"
               "            (or GORSWALD_DRIVES) checks the set-up as gorsbridge starts the\n"
               "            door: the DOS paths through the drives, from LORD's directory\n"
               "Fatal ends are logged to VORNIK.ERR. See gorswald(6).\n";
}

// The words of a command tail.
std::string Tail(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) tail += (tail.empty() ? "" : " ") + word;
  return tail;
}

bool HoldsPath(const std::string& tail) { return UpperCase(tail).find("/CP") != std::string::npos; }

// A tail from LORD always holds /CP; without one, an option is the sysop's. -1 when the
// arguments are the door's.
int AnswerOption(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.empty() || arg[0] != '-') continue;
    if (arg == "--help" || arg == "-h") {
      PrintHelp();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "gorswald " GORS_VERSION "\n";
      return 0;
    }
    std::cerr << "gorswald: unknown option " << arg << "\n" << kUsage;
    return 2;
  }
  return -1;
}

int Check(std::vector<std::string> words) {
  // The drives first, as the sysop gives them, else those gorsbridge would give the door.
  std::optional<DriveMap> drives;
  std::string error;
  while (words.size() >= 2 && words[0] == "--drive") {
    if (!drives) drives.emplace();
    if (!drives->Add(words[1], &error)) {
      std::cerr << "gorswald: --drive: " << error << "\n" << kUsage;
      return 2;
    }
    words.erase(words.begin(), words.begin() + 2);
  }
  DoorEnvironment environment;
  if (!drives && !ReadDoorEnvironment(std::getenv(kDriveMapVariable), nullptr, nullptr,
                                      &environment, &error)) {
    std::cerr << "gorswald: " << error << "\n";
    return 2;
  }
  if (!drives) drives = environment.drives;
  const std::string tail = Tail(words);
  if (!HoldsPath(tail)) {
    std::cerr << "gorswald: --check needs /CP<module directory> /N<node>\n" << kUsage;
    return 2;
  }
  PosixFileSystem posix;
  ReadOnlyFileSystem files(posix);
  SerialKit serial;
  InstallPlatform({.files = &files, .serial = &serial, .drives = drives ? &*drives : nullptr});
  return CheckStartup(tail, std::cout);
}

// Standard error is the sysop's when the door used this terminal as the sysop's, or when it
// is another file than the standard streams, which may be the caller's line, and no socket.
bool ErrorsReachTheSysop(bool sysopTerminal) {
  if (sysopTerminal) return true;
  struct stat errors {};
  if (fstat(STDERR_FILENO, &errors) != 0 || S_ISSOCK(errors.st_mode)) return false;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    struct stat stream {};
    if (fstat(fd, &stream) == 0 && stream.st_dev == errors.st_dev &&
        stream.st_ino == errors.st_ino) {
      return false;
    }
  }
  return true;
}

// The line gorsbridge logs the visit's end by: "node <n> ended: <message>".
void TellTheEnd(const std::string& message) {
  const DoorRun& doorRun = run();
  // A hang-up may come before start-up has read the node from the tail.
  const int node = doorRun.session.nodeNumber > 0
                       ? doorRun.session.nodeNumber
                       : ParseCommandTail(doorRun.session.commandTail).nodeNumber;
  std::cerr << "gorswald: node " << node << " ended: " << message << "\n";
}

// What start-up noted, a log line VORNIK.ERR could not take, and how a fatal end ended the
// visit: the last line, "node <n> ended: <message>", is what gorsbridge logs the visit by.
void TellTheSysop() {
  const DoorRun& doorRun = run();
  for (const std::string& note : SysopNotes()) std::cerr << "gorswald: " << note << "\n";
  if (!SysopNotes().empty() && !doorRun.trap.hungUp && HoldsPath(doorRun.session.commandTail)) {
    std::cerr << "gorswald: gorswald --check " << doorRun.session.commandTail
              << " goes through the set-up\n";
  }
  for (const std::string& note : EndNotes()) std::cerr << "gorswald: " << note << "\n";
  // Start-up's notes already hold it.
  if (!doorRun.trap.unlogged.empty() && doorRun.sysopNotes.finished)
    std::cerr << "gorswald: " << doorRun.trap.unlogged << "\n";
  if (!doorRun.trap.endMessage.empty()) TellTheEnd(doorRun.trap.endMessage);
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: a closed standard stream must not be taken for the
  // caller's connection, and a hang-up at any moment ends the session as a lost carrier.
  const StandardStreams streams = MakeStandardStreamsSafe();
  InstallHangUpSignals();
  // All that this visit holds, the check's walk through start-up included.
  DoorRun doorRun;
  RunScope runScope(doorRun);

  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--check") {
    return Check(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  // DOS hands a program its command tail; the shell has split it into words.
  run().session.commandTail = Tail(args);
  if (!HoldsPath(run().session.commandTail)) {
    if (int code = AnswerOption(args); code >= 0) return code;
  }

  // Started by gorsbridge: the emulator's drives and the relay's link.
  DoorEnvironment environment;
  std::string error;
  if (!ReadDoorEnvironment(std::getenv(kDriveMapVariable), std::getenv(kLinkVariable),
                           std::getenv(kHandBackVariable), &environment, &error)) {
    std::fprintf(stderr, "gorswald: %s\n", error.c_str());
    return 1;
  }
  PosixFileSystem files;
  SystemClock clock;
  NoKeyboard noKeyboard;
  NoSpeaker noSpeaker;
  NoDisplay noDisplay;
  PollInputWait inputWait;
  // A stream that was closed is no connection: the driver then gives no signature.
  StdioFossil fossil(streams.input ? 0 : -1, streams.output ? 1 : -1);
  SerialKit serial;
  SysopTerminal terminal;
  WatchServer watch;  // removes the node socket on every way out of main
  NodeLock nodeLock;  // held until the process ends

  InstallPlatform({.files = &files,
                   .clock = &clock,
                   .keyboard = &noKeyboard,
                   .speaker = &noSpeaker,
                   .display = &noDisplay,
                   .inputWait = &inputWait,
                   .fossil = &fossil,
                   .serial = &serial,
                   .watch = &watch,
                   .drives = environment.drives ? &*environment.drives : nullptr,
                   .nodeLock = &nodeLock,
                   .handBackFd = environment.handBackFd});
  Platform& p = platform();
  bool sysopTerminal = false;
  if (environment.relayLink) {
    fossil.SetTransparent();
    serial.UseRelayLink();
  }
  // The relay's link is the caller's, whatever the drop file says: no sysop terminal on it.
  if (SysopTerminal::Usable() && !environment.relayLink) {
    p.attachSysopTerminal = [&terminal, &p, &sysopTerminal] {
      if (!terminal.Attach()) return;
      sysopTerminal = true;
      p.keyboard = &terminal;
      p.display = &terminal;
      p.speaker = &terminal;
    };
  }

  // An end known before the door exits (a quit, before the farewell's pause), at once; not
  // while the sysop's terminal is this one.
  doorRun.tellEnd = [&sysopTerminal](const std::string& message) {
    if (!sysopTerminal && ErrorsReachTheSysop(false)) TellTheEnd(message);
  };
  int code = ServeCaller(GameEntry);
  terminal.Detach();
  if (ErrorsReachTheSysop(sysopTerminal)) TellTheSysop();
  // Started by hand with nothing to go on: after the fatal end, how it is started.
  if (args.empty() && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) std::cerr << kUsage;
  return code;
}
