/*
 * Takes one player through a visit to the module and reports what it changed. VisitModule checks
 * first and writes later: the player record, the module's command and the node's lock must all be
 * in order before the drop files are written and the door is started. PLAYER.DAT is read once
 * before the door and once after it, and the two readings of the caller's record are compared.
 * Players and ModuleCommand print their own reason when they return nothing, so VisitModule adds
 * none.
 */
#include "lordsim/caller_visit.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "lord/command_tail.h"
#include "lord/info_file.h"
#include "lord/node_file.h"
#include "lord/text.h"
#include "lord/third_party_dat.h"
#include "lordsim/door_command.h"
#include "lordsim/door_launch.h"
#include "lordsim/record_changes.h"
#include "lordsim/sample_lord.h"
#include "platform/files.h"
#include "platform/node_lock.h"
#include "platform/node_sockets.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file of LORD's directory, found as DOS would find it.
std::string LordFile(const VisitOptions& options, const std::string& name) {
  return TranslatePath(options.lordDir + "/" + name);
}

std::optional<std::vector<PlayerRecord>> Players(const VisitOptions& options, std::ostream& out) {
  std::string path = LordFile(options, kPlayerDatName);
  if (!IsFile(path)) {
    out << "lordsim: no PLAYER.DAT in " << options.lordDir << "\n";
    return std::nullopt;
  }
  return ReadPlayers(path);
}

std::optional<DoorCommand> ModuleCommand(const VisitOptions& options, const std::string& programDir,
                                         std::ostream& out) {
  std::string path = LordFile(options, kThirdPartyDatName);
  if (!IsFile(path)) {
    out << "lordsim: no 3RDPARTY.DAT in " << options.lordDir
        << "; install the module with gorsinst first\n";
    return std::nullopt;
  }
  std::optional<std::string> line = FindModuleCommand(ReadLines(path), kModuleName);
  if (!line) {
    out << "lordsim: " << path << " has no entry for " << kModuleName << "\n";
    return std::nullopt;
  }
  std::string error;
  std::optional<DoorCommand> command =
      BuildDoorCommand(*line, options.node, {options.lordDir, programDir}, &error);
  if (!command) out << "lordsim: " << error << "\n";
  return command;
}

void WriteDropFiles(const VisitOptions& options, const PlayerRecord& record, bool remote) {
  InfoFile info;
  // Players count from 1 and records from 0: player 1 has index 0.
  info.recordIndex = options.playerNumber - 1;
  info.terminal = options.ansi ? 3 : 0;
  info.timeLeft = options.minutes;
  info.name = TrimRight(record.playerName);
  // A local session leaves these three fields as InfoFile sets them.
  if (remote) {
    info.comPort = 1;
    info.baudRate = 38400;
    info.driver = "FOSSIL";
  }
  WriteInfoFile(options.lordDir, options.node, info);
  // The INFO file is written anew for each visit, but a node file already there keeps its
  // contents.
  if (!IsFile(LordFile(options, NodeFileName(options.node))))
    WriteNodeFile(options.lordDir, options.node, 0);
}

// A door still running on the node (another lordsim's visit) holds its lock: writing the
// drop file and starting a second door would undo that visit's end.
bool NodeInVisit(const DoorCommand& command, int node) {
  // The module's directory is known here only from the command's own arguments, so they are joined
  // again, without argv[0], into the form of a command tail: {"prog", "a", "b"} gives " a b".
  std::string tail;
  for (size_t i = 1; i < command.argv.size(); ++i) tail += " " + command.argv[i];
  const CommandTail parsed = ParseCommandTail(tail);
  // Without a path among the arguments there is no directory to look for the lock in, and the node
  // counts as free.
  return parsed.hasPath && NodeLockHeld(NodesDirPath(parsed.moduleDir), node);
}

std::string TimeLeft(const VisitOptions& options) {
  std::vector<std::string> lines = ReadLines(LordFile(options, InfoFileName(options.node)));
  const auto timeLeft = static_cast<size_t>(kDropTimeLeftLine);
  // The line number counts from 1, so a file with exactly that many lines is long enough; a
  // shorter one gives "?" instead of an index past the end.
  return lines.size() >= timeLeft ? TrimRight(lines[timeLeft - 1]) : "?";
}

}  // namespace

bool VisitModule(const VisitOptions& options, int callerFd, const std::string& programDir,
                 std::ostream& out) {
  std::optional<std::vector<PlayerRecord>> before = Players(options, out);
  if (!before) return false;
  // The number is used below as an unchecked index into the records, so 0 and anything above the
  // record count must stop here. With 3 records, player 3 is the last, at index 2.
  if (options.playerNumber < 1 || options.playerNumber > static_cast<int>(before->size())) {
    out << "lordsim: PLAYER.DAT has no player " << options.playerNumber << " (it holds "
        << before->size() << ")\n";
    return false;
  }
  std::optional<DoorCommand> command = ModuleCommand(options, programDir, out);
  if (!command) return false;
  if (NodeInVisit(*command, options.node)) {
    out << "lordsim: node " << options.node << " is already in a visit\n";
    return false;
  }
  // Refers into the first reading, which must stay unchanged until the comparison at the end.
  const PlayerRecord& caller = (*before)[options.playerNumber - 1];
  WriteDropFiles(options, caller, callerFd >= 0);

  out << "Running";
  for (const std::string& word : command->argv) out << " " << word;
  // The flush puts this line ahead of the door's own output when both go to the same terminal.
  out << std::endl;
  DoorExit exit = RunDoorProgram(*command, options.lordDir, callerFd);
  // The drop files are already written by now and stay in place when the door does not start.
  if (!exit.started) {
    out << "lordsim: " << exit.error << "\n";
    return false;
  }
  // An exit code other than 0 or a signal is only reported here; the visit still counts as made.
  out << TrimRight(caller.playerName) << " is back from " << kModuleName << " ("
      << DescribeExit(exit) << "). Changes to the record:\n";
  std::optional<std::vector<PlayerRecord>> after = Players(options, out);
  if (!after) return false;
  // Fewer records could put the caller's index past the end. Added ones do no harm, as the index
  // stays the same.
  if (after->size() < before->size()) {
    out << "lordsim: PLAYER.DAT lost records during the visit\n";
    return false;
  }
  out << ChangeReport(RecordChanges(caller, (*after)[options.playerNumber - 1]))
      << "Time left (INFO." << options.node << "): " << TimeLeft(options) << " minutes"
      << std::endl;
  return true;
}
