/*
 * Walks start-up's own list of steps and tells what each would find, without opening the caller's
 * line. Where it can, it runs the real step through TryStep, which gives back a stop when the step
 * would have ended the program, and the stop becomes a problem with its fix. Steps leave their
 * results in run().session, where later items read them, so the list's order has to hold. Member
 * flags remember whether LORD's directory, the drop file and PLAYER.DAT were usable; an item that
 * needs one of them is reported as not checked when its flag is unset.
 */
#include "kit/session/startup_check.h"

#include "kit/files/config.h"
#include "kit/files/error_log.h"
#include "kit/session/check_ends.h"
#include "kit/session/check_report.h"
#include "kit/session/check_wording.h"
#include "kit/session/startup.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lord/command_tail.h"
#include "lord/info_file.h"
#include "lord/node_file.h"
#include "lord/player_dat.h"
#include "lord/vornik_dat.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/node_lock.h"
#include "platform/node_sockets.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"

namespace {

// Gives -1 when the file cannot be opened or its size cannot be had. The file is closed before the
// size's error is looked at, so a failure leaves no handle open.
int64_t RecordsIn(const std::string& path) {
  FileSystem& files = *platform().files;
  FileHandle file = -1;
  if (files.Open(path, OpenMode::kTextRead, &file) != 0) return -1;
  int64_t size = 0;
  int error = files.Size(file, &size);
  files.Close(file);
  return error == 0 ? RecordCount(size, kRecordSize) : -1;
}

class StartupCheck {
 public:
  explicit StartupCheck(std::ostream& out) : report_(out) {}

  // Start-up's own steps in their order, up to one start-up could not get past; then where
  // its failures would be logged.
  void Run(const std::string& commandTail) {
    // Parsed once and kept, because the steps run below take this same tail, as they do in
    // DoorStartup.
    tail_ = ParseCommandTail(commandTail);
    for (const StartupStep& step : StartupSteps()) {
      // Only the command line and the configuration answer false. A bad drop file or player record
      // lets the walk go on, and the flags decide item by item what can still be told.
      if (!Walk(step)) break;
    }
    // Reached after an early break as well. A tail without a module directory does no harm there:
    // configOk_ is still false then, and ErrorLog leaves the directory out.
    ErrorLog(tail_.moduleDir);
  }

  int Verdict() { return report_.Verdict(run().session.nodeNumber); }

 private:
  // Read from the session at each call, since the node number is there only once the command
  // line's step has run.
  std::string node() const { return std::to_string(run().session.nodeNumber); }
  std::string info() const { return InfoFileName(run().session.nodeNumber); }
  std::string user() const { return UserName(); }

  // What one step would find; false when nothing after it can be read.
  bool Walk(const StartupStep& step) {
    // The switch names each StartupStepId and has no default, so that a step added to the list
    // draws the compiler's warning where that is turned on, instead of passing unnoticed.
    switch (step.id) {
      case StartupStepId::kCommandLine:
        return CommandLine(step);
      case StartupStepId::kConfig:
        // ReadConfig's own parts (config.h), one by one so that each is told; before them
        // the check looks whether the /CP directory can be entered, after them at the
        // directories' lines and the names. configLoaded is not set: nothing is closed at
        // the end. PLAYER.DAT, which ReadConfig looks for last, is told with the player.
        configOk_ = ModuleDir(tail_.moduleDir) && ConfigFile(tail_.moduleDir);
        if (configOk_) {
          // LordDirLine comes before StartWhereTheBridgeDoes, which acts only when lordDirOk_ has
          // been set. All four read what ConfigFile put into lines_ and the session, so none may
          // run when it failed.
          LordDirLine();
          ModuleDirLine(tail_.moduleDir);
          Names();
          StartWhereTheBridgeDoes();
        }
        return configOk_;
      case StartupStepId::kDropFile:
        DropFile(step);
        return true;
      case StartupStepId::kNodeFile:
        NodeFile(step);
        return true;
      case StartupStepId::kPlayer:
        // PlayerFile goes first: it sets the session's playerFilePath and playerReadable_, and
        // PlayerRecordItem needs both.
        PlayerFile();
        PlayerRecordItem(step);
        WriteBack();  // the end writes the drop file back, once the record is the caller's
        return true;
      case StartupStepId::kCallerLine:
        // Not start-up's step, which opens the line and asks the caller's terminal: see
        // LineToCaller.
        LineToCaller();
        return true;
      case StartupStepId::kNodeLock:
        NodeInVisit();
        return true;
      case StartupStepId::kLocalScreen:
      case StartupStepId::kBanner:
      case StartupStepId::kWatch:
      case StartupStepId::kSysopTerminal:
      case StartupStepId::kFirstScreen:
      case StartupStepId::kModuleDir:
        return true;  // nothing a sysop's set-up can get wrong, or told with VORNIK.ERR
    }
    return true;
  }

  // Told only while it matters: a door started now would end at once.
  void NodeInVisit() {
    const std::string nodes = NodesDirPath(tail_.moduleDir);
    const std::string lock = nodes + "/" + NodeLockName(run().session.nodeNumber);
    // A lock that cannot be taken is a problem because start-up's own lock step ends the run on
    // it.
    if (const std::string problem = NodeLockProblem(nodes, run().session.nodeNumber);
        !problem.empty()) {
      report_.Problem("Node " + node(), "its lock " + lock + " cannot be taken: " + problem,
                      "let the user the doors run as own " + nodes +
                          " (mode 0700), or remove it and let the module make it");
      return;
    }
    // A free lock adds no line to the report. A held one is told as OK, not as a problem: the
    // set-up is right, and the verdict should not fail because somebody is playing.
    if (!NodeLockHeld(NodesDirPath(tail_.moduleDir), run().session.nodeNumber)) return;
    report_.Ok("Node " + node(), "a door runs on it now (" + NodesDirPath(tail_.moduleDir) + "/" +
                                     NodeLockName(run().session.nodeNumber) +
                                     " is held); another started meanwhile ends at once");
  }

  // Start-up's own step first: it stops on a tail without /CP (FatalExit) and on one with
  // nothing behind the directory to cut it out of (the trap). A node it does not stop on,
  // none given (node 0) or one of more than two digits (the first two), the check refuses.
  bool CommandLine(const StartupStep& step) {
    const std::string item = "Command line";
    const std::string fix = "give the module's directory and the node as LORD's line does: " +
                            std::string("/CPC:\\BBS\\GORSWALD /N1");
    // The step also puts the node number into the session, from which the items after this one
    // build their file names.
    if (auto stop = TryStep([&] { step.run(tail_); })) {
      // How to read a stop, here and in the items below: FatalExit leaves its message in it, while
      // an error that went to the trap leaves the message empty and only a number. Here a missing
      // /CP comes with a message and an uncut path without one.
      report_.Problem(item,
                      stop->message.empty() ? "no blank and /N<node> behind the directory after /CP"
                                            : "no /CP with the module's directory",
                      fix);
      return false;
    }
    const CommandTail& tail = tail_;
    if (!tail.nodeGiven) {
      report_.Problem(item, "no node number after /N", fix);
      return false;
    }
    // For /N123 the step has already set node 12. Going on would report on that node's files and
    // might find them all in order, so the walk ends here.
    if (tail.nodeCut) {
      report_.Problem(item, "the module reads two digits of the node: this is node " + node(),
                      "use nodes 0 to 99");
      return false;
    }
    report_.Ok(item, "module directory " + tail.moduleDir + ", node " + node());
    return true;
  }

  bool ModuleDir(const std::string& dir) {
    const std::string item = "Module's directory (/CP)";
    const std::string linux = TranslatePath(dir);
    // An empty answer from AccessProblem means that it found nothing against the access; the items
    // below use it in the same way. The right to enter is enough for this item, since VORNIK.DAT
    // is looked at by the next.
    if (std::string problem = AccessProblem(linux, Access::kEnter); !problem.empty()) {
      report_.Problem(item, problem,
                      "give the directory gorsinst ran in, which holds VORNIK.DAT, after /CP");
      return false;
    }
    report_.Ok(item, linux);
    return true;
  }

  bool ConfigFile(const std::string& dir) {
    const std::string item = "VORNIK.DAT";
    const std::string path = VornikDatPath(dir);
    ConfigLines lines;
    // Read into a local, so that lines_ and the session's fields change only after all five lines
    // have been had; on a stop they stay as they were.
    if (auto stop = TryStep([&] { lines = ReadConfigLines(path); })) {
      if (stop->errorCode == dos_error::kInputPastEnd) {
        report_.Problem(item, TranslatePath(path) + " has fewer than five lines",
                        "run gorsinst again in the module's directory: the five lines are "
                        "LORD's directory, the module's directory, the board's name and the "
                        "sysop's first and last name");
      } else {
        report_.Problem(
            item,
            stop->message.empty() ? StopProblem(*stop, path) : FileProblem(path, Access::kRead),
            "run gorsinst in the module's directory (it writes VORNIK.DAT there), "
            "or name that directory after /CP");
      }
      return false;
    }
    lines_ = lines;
    // Fills the session's two directories and three names, which the items that follow compare
    // with the raw lines in lines_.
    ApplyConfigLines(lines);
    report_.Ok(item, TranslatePath(path));
    return true;
  }

  void LordDirLine() {
    const std::string item = "LORD's directory (" + VornikLine(kVornikLordDirLine) + ")";
    // The lines are numbered from 1 as the sysop counts them, the array from 0.
    const std::string& line = lines_[kVornikLordDirLine - 1];
    // Looked at before the directory is: a cut field names some other path, and an access problem
    // told about that path would mislead. By config.h's rule a path of 31 characters without a
    // final backslash gets one as its 32nd character and loses it to the cut.
    if (DirectoryCut(run().session.lordDir)) {
      report_.Problem(item, CutProblem(line, run().session.lordDir), ShortLinkFix(line, "lord"));
      return;
    }
    const std::string linux = TranslatePath(TrimRight(run().session.lordDir));
    if (std::string problem = AccessProblem(linux, Access::kEnter); !problem.empty()) {
      report_.Problem(item, problem,
                      "put LORD's directory, where PLAYER.DAT and INFO.<node> are, on line " +
                          std::to_string(kVornikLordDirLine));
      return;
    }
    // Set only when the field is whole and the directory can be entered. The drop file, node file,
    // player file and write-back items are not checked without it.
    lordDirOk_ = true;
    report_.Ok(item, TrimRight(run().session.lordDir) + " is " + linux);
  }

  // gorsbridge starts the door in LORD's directory; what the door finds relative to it (its
  // log, first of all) is found from there.
  void StartWhereTheBridgeDoes() {
    // Without the emulator's drives the check stays in the directory it was started in. With them
    // this has to come before ErrorLog, which tells the current directory as the place of
    // start-up's log.
    if (platform().drives == nullptr || !lordDirOk_) return;
    // LORD's directory is the base of the items that follow, so when it cannot be made current
    // they are reported as not checked.
    if (platform().files->ChangeDir(TrimRight(run().session.lordDir)) != 0) lordDirOk_ = false;
  }

  void ModuleDirLine(const std::string& moduleDir) {
    const std::string item = "Module's directory (" + VornikLine(kVornikIgmDirLine) + ")";
    const std::string& line = lines_[kVornikIgmDirLine - 1];
    // No flag is set for this directory, since no later item depends on it: start-up changes to
    // the directory from /CP, not to this field.
    if (DirectoryCut(run().session.igmDir)) {
      report_.Problem(item,
                      CutProblem(line, run().session.igmDir) +
                          ", so VORNIK.ERR's marker VORNIK1.DAT is never found there",
                      ShortLinkFix(line, "gorswald"));
      return;
    }
    const std::string linux = TranslatePath(TrimRight(run().session.igmDir));
    if (std::string problem = AccessProblem(linux, Access::kEnter); !problem.empty()) {
      report_.Problem(item, problem,
                      "put the module's directory on line " + std::to_string(kVornikIgmDirLine));
      return;
    }
    std::string found = TrimRight(run().session.igmDir) + " is " + linux;
    // Another directory than the one after /CP is a remark on an OK line and not a problem, since
    // the door still starts.
    if (!SameDirectory(linux, TranslatePath(moduleDir))) {
      found += " (not the /CP directory; only VORNIK.ERR's place depends on it)";
    }
    report_.Ok(item, found);
  }

  void Names() {
    const std::string item = "Board and sysop names (VORNIK.DAT lines " +
                             std::to_string(kVornikBbsNameLine) + "-" +
                             std::to_string(kVornikSysopLastNameLine) + ")";
    std::string found = Quoted(TrimRight(run().session.bbsName)) + ", " +
                        Quoted(TrimRight(run().session.sysopFirstName)) + " " +
                        Quoted(TrimRight(run().session.sysopLastName));
    // Cut names stop nothing, so this item has no problem to report; it shows the names as the
    // module will use them, with the widths in the order board, first name, last name.
    if (NamesCut(lines_)) {
      found += " (cut at " + std::to_string(kBbsNameWidth) + ", " +
               std::to_string(kSysopNameWidth) + " and " + std::to_string(kSysopNameWidth) +
               " characters)";
    }
    report_.Ok(item, found);
  }

  void DropFile(const StartupStep& step) {
    const std::string item = info();
    if (!lordDirOk_) return report_.NotChecked(item, "LORD's directory is not usable");
    const std::string path = FileInDirectory(run().session.lordDir, info());
    // The real step is run because its results are needed: it fills in the player number, the drop
    // name and the port that the player and line items read from the session.
    if (auto stop = TryStep([&] { step.run(tail_); })) {
      // The message is tested before the number, because a fatal exit means that the file itself
      // was not found, and the error numbers below speak of a file that could be opened or was
      // refused.
      if (!stop->message.empty()) {
        report_.Problem(item, FileProblem(path, Access::kRead),
                        "LORD writes " + info() + " for the caller on node " + node() +
                            " before it starts the module: check /N and " +
                            LineOfVornik(kVornikLordDirLine));
      } else if (stop->errorCode == dos_error::kInputPastEnd) {
        report_.Problem(item, TranslatePath(path) + " has fewer than " + Lines(kDropLines),
                        "let LORD write it again: LORD's drop file has " + Lines(kDropLines));
      } else if (stop->errorCode == dos_error::kOverflow) {
        report_.Problem(
            item,
            TranslatePath(path) + ": a number on line " + NumberLines() + " does not fit its field",
            "let LORD write it again");
      } else {
        report_.Problem(item, StopProblem(*stop, path), "let user " + user() + " read it");
      }
      return;
    }
    // From here on the player number and the port in the session can be relied on;
    // PlayerRecordItem and LineToCaller do nothing without this flag.
    dropOk_ = true;
    report_.Ok(item, TranslatePath(path) + ": player record " +
                         std::to_string(run().session.playerNumber) + " (" +
                         TrimRight(run().session.dropName) + "), " +
                         std::to_string(run().session.timeLeft) + " minutes, " +
                         (run().session.ansiMode == 1 ? "ANSI" : "plain text"));
  }

  void NodeFile(const StartupStep& step) {
    const std::string item = NodeFileName(run().session.nodeNumber);
    if (!lordDirOk_) return report_.NotChecked(item, "LORD's directory is not usable");
    const std::string path = FileInDirectory(run().session.lordDir, item);
    // A failure here sets no flag and holds up no later item: the interrupt read from the PORT
    // line is used only in the OK text below.
    if (auto stop = TryStep([&] { step.run(tail_); })) {
      report_.Problem(
          item, stop->message.empty() ? StopProblem(*stop, path) : FileProblem(path, Access::kRead),
          "LORD keeps a NODE<node>.DAT for each node in its directory; copy one "
          "from another node (only its PORT line is read)");
      return;
    }
    report_.Ok(item, TranslatePath(path) + ": PORT " + std::to_string(run().session.portInterrupt));
  }

  void PlayerFile() {
    const std::string item = "PLAYER.DAT";
    if (!lordDirOk_) return report_.NotChecked(item, "LORD's directory is not usable");
    // Start-up sets this path in its player step, which has not run yet at this point, so it is
    // set here in the same way.
    run().session.playerFilePath = PathField(run().session.lordDir, kPlayerDatName);
    const std::string path = TrimRight(run().session.playerFilePath);
    const std::string linux = TranslatePath(path);
    // This is the look for PLAYER.DAT that ReadConfig ends with, left out of the configuration's
    // item so that a missing file is told once, under its own name.
    if (TryStep(CheckPlayerFileInLordDir)) {
      report_.Problem(
          item, FileProblem(path, Access::kRead),
          LineOfVornik(kVornikLordDirLine) + " must name LORD's directory, which holds PLAYER.DAT");
      return;
    }
    const std::string fix = "let user " + user() +
                            " read and write it, as LORD needs too (for example a group "
                            "of the board's users and chmod 0660)";
    if (std::string problem = AccessProblem(linux, Access::kRead); !problem.empty()) {
      report_.Problem(item, problem, fix);
      return;
    }
    // Set between the two tests on purpose: a file that can be read but not written is a problem,
    // yet the caller's record in it can still be compared with the drop file.
    playerReadable_ = true;
    if (std::string problem = AccessProblem(linux, Access::kReadWrite); !problem.empty()) {
      report_.Problem(item, problem + ": the caller's record is written back at the end", fix);
      return;
    }
    report_.Ok(item, linux + ", " + std::to_string(RecordsIn(path)) +
                         " records, readable and writable by user " + user());
  }

  void PlayerRecordItem(const StartupStep& step) {
    const std::string item = "Player record";
    // The drop file gives the record's number and name and PLAYER.DAT the record, so the step is
    // run only when both can be read.
    if (!dropOk_) return report_.NotChecked(item, info() + " is not usable");
    if (!playerReadable_) return report_.NotChecked(item, "PLAYER.DAT is not readable");
    const std::string number = std::to_string(run().session.playerNumber);
    const std::string path = TrimRight(run().session.playerFilePath);
    const std::string fix = "let LORD write " + info() + " again for a player in PLAYER.DAT";
    if (auto stop = TryStep([&] { step.run(tail_); })) {
      // A message here means that the record was loaded but bears another name. The session's
      // player therefore holds that other record, and its name can be shown beside the drop
      // file's.
      if (!stop->message.empty()) {
        report_.Problem(item,
                        "record " + number + " is " + Quoted(TrimRight(run().player.playerName)) +
                            ", but " + info() + " names " +
                            Quoted(TrimRight(run().session.dropName)) +
                            " (start-up would stop with \"Lord PLAYER.DAT Corrupt!!!\")",
                        fix);
      } else if (stop->errorCode == dos_error::kIllegalFunction) {
        // The drop file counts from 0 and the session from 1. With 150 records, a line of 150
        // gives record 151, which is past the end, and the text takes the 1 off again to show the
        // 150 that the sysop will find in the file.
        report_.Problem(item,
                        "record " + number + " is past the end: " + TranslatePath(path) +
                            " holds " + std::to_string(RecordsIn(path)) + " records (line " +
                            std::to_string(kDropRecordLine) + " of " + info() + " says " +
                            std::to_string(run().session.playerNumber - 1) + ", counted from 0)",
                        fix);
      } else if (stop->errorCode == dos_error::kBadRecordNumber) {
        // By the same counting, a line of -1 gives record 0.
        report_.Problem(item, "record number " + number + " is not 1 or more", fix);
      } else {
        report_.Problem(item, StopProblem(*stop, path), "let user " + user() + " read it");
      }
      return;
    }
    report_.Ok(item, "record " + number + " is " + TrimRight(run().player.playerName) + ", as " +
                         info() + " says");
  }

  void WriteBack() {
    const std::string item = "Writing " + info() + " back";
    // Only LORD's directory is needed here, so this is told even when the drop file or the record
    // had a problem.
    if (!lordDirOk_) return report_.NotChecked(item, "LORD's directory is not usable");
    const std::string linux = TranslatePath(TrimRight(run().session.lordDir));
    // The rewrite goes through a temporary file made beside the drop file, so what counts is the
    // right to create files in the directory, not the right to write the drop file itself.
    if (std::string problem = AccessProblem(linux, Access::kCreateFiles); !problem.empty()) {
      report_.Problem(item,
                      problem + ": the time left goes back through " +
                          InfoTempName(run().session.nodeNumber) + ", made in LORD's directory",
                      "let user " + user() + " create files in LORD's directory");
      return;
    }
    report_.Ok(item, "user " + user() + " may create files in " + linux);
  }

  // What StartSerial would open, without opening it: the relay under the emulator's drives,
  // nothing for a local session, the standard streams for FOSSIL, or a direct port's
  // device, which this user must be able to open for reading and writing. A FOSSIL
  // driver's answer and the ANSI question's are not looked at.
  void LineToCaller() {
    const std::string item = "Caller's line";
    // The port and the FOSSIL choice come from the drop file; without it, a port left at 0 would
    // be told as a local session.
    if (!dropOk_) return report_.NotChecked(item, info() + " is not usable");
    const std::string port = std::to_string(run().session.comPort);
    // Under gorsbridge the caller's port is the emulator's: the relay carries it to the door.
    if (platform().drives != nullptr && run().session.comPort != 0) {
      // Comes before the FOSSIL and device cases, so under the emulator's drives a port other than
      // 0 is told as the relay whatever the driver line says. Port 0 is local there too and falls
      // through to the next case.
      return report_.Ok(item, "port " + port +
                                  " in the emulator, carried to gorswald by the "
                                  "DOS relay and gorsbridge");
    }
    if (run().session.comPort == 0) {
      return report_.Ok(item, "local session: the caller plays on the terminal gorswald runs in");
    }
    if (run().session.useFossil == 1) {
      return report_.Ok(item, "FOSSIL on port " + port +
                                  ": the caller is on gorswald's standard input and output, "
                                  "handed down by the BBS");
    }
    // A platform without serial ports and a port number without a device both give an empty path,
    // and both end in the same problem.
    const std::string device =
        platform().serial != nullptr ? platform().serial->DevicePath(run().session.comPort) : "";
    if (device.empty()) {
      report_.Problem(item, "port " + port + " is no serial port",
                      "LORD's line " + std::to_string(kDropPortLine) + " of " + info() +
                          " gives 1 to 4, or FOSSIL on line " + std::to_string(kDropDriverLine));
      return;
    }
    if (std::string problem = AccessProblem(device, Access::kReadWrite); !problem.empty()) {
      report_.Problem(item, problem, "let user " + user() + " use the port (group dialout)");
      return;
    }
    report_.Ok(item, "direct serial port " + port + " is " + device);
  }

  // Start-up failures are logged in the current directory (or under the marker), later ones
  // in the module's directory, which start-up makes current.
  void ErrorLog(const std::string& moduleDir) {
    const std::string item = "VORNIK.ERR";
    const std::string log = ErrorLogPath();
    // ErrorLogPath gives the bare name unless the marker was found, so any other answer is the
    // marker's log, and that one place is all there is to look at.
    if (log != "VORNIK.ERR") {
      if (std::string problem = LogProblem(TranslatePath(log)); !problem.empty()) {
        report_.Problem(item, problem,
                        "let user " + user() + " write it, or its directory when it is missing");
        return;
      }
      return report_.Ok(
          item, "VORNIK1.DAT is in the module's directory: the log is " + TranslatePath(log));
    }
    // Taken at the end of the walk, so it already shows LORD's directory when
    // StartWhereTheBridgeDoes has changed to it.
    const std::string cwd = CurrentDirectory();
    std::string found =
        "start-up failures go to VORNIK.ERR in the directory LORD starts the "
        "module in (here: " +
        cwd + "/VORNIK.ERR)";
    const std::string fix = "let user " + user() +
                            " write there, or put a VORNIK1.DAT into the module's directory (" +
                            LineOfVornik(kVornikIgmDirLine) + "), which then holds the log";
    if (std::string problem = LogProblem(cwd + "/VORNIK.ERR"); !problem.empty()) {
      report_.Problem(item, problem + ": " + found, fix);
      return;
    }
    // The later log is looked at only when the module's directory was entered and VORNIK.DAT read;
    // otherwise start-up would not get far enough to write there, and the directory may not exist.
    if (configOk_) {
      const std::string later = TranslatePath(moduleDir) + "/VORNIK.ERR";
      if (std::string problem = LogProblem(later); !problem.empty()) {
        report_.Problem(item, problem + ": failures after start-up are logged there", fix);
        return;
      }
      found += ", later ones to " + later;
    }
    report_.Ok(item, found);
  }

  CheckReport report_;
  CommandTail tail_;
  // The lines as the file holds them, uncut, so that CutProblem can quote a line beside what its
  // field kept of it.
  ConfigLines lines_;
  // These flags start false, so an item that was never reached counts as unusable for those that
  // depend on it.
  bool configOk_ = false;
  bool lordDirOk_ = false;
  bool dropOk_ = false;
  bool playerReadable_ = false;
};

}  // namespace

int CheckStartup(const std::string& commandTail, std::ostream& out) {
  StartupCheck check(out);
  {
    // The inner block ends the life of these ends with the walk, before the verdict is written.
    // The check itself is declared outside, since its count of problems is still needed then.
    CheckEnds ends;
    check.Run(commandTail);
  }
  return check.Verdict();
}
