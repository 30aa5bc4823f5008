#include "bridge/visit_plan.h"

#include "lord/command_tail.h"
#include "lord/info_file.h"
#include "lord/node_file.h"
#include "lord/number_text.h"
#include "lord/text.h"
#include "lord/third_party_dat.h"
#include "lord/vornik_dat.h"

namespace {

PlanResult Refuse(const std::string& why) {
  PlanResult result;
  result.refused = true;
  result.refusal = "Gorsewald is not available: " + why;
  return result;
}

// DOS hands over printable text; anything else is no tail LORD wrote.
bool PrintableTail(const std::string& tail) {
  for (char c : tail) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

// A text file's lines, as the door reads them, or why they could not be read.
struct TextLines {
  bool read = false;
  std::vector<std::string> lines;
  std::string why;  // follows the file's name in a refusal
};

// Opened without waiting (a FIFO put there must not hold every node), and only a regular
// file is read.
TextLines ReadLines(FileSystem& files, const std::string& path) {
  TextLines text;
  FileHandle file = -1;
  const int error =
      path.empty() ? dos_error::kFileNotFound : files.Open(path, OpenMode::kTextRead, &file);
  if (error == dos_error::kPathFileAccess) {
    text.why = " is not a regular file.";
  } else if (error == dos_error::kPermissionDenied) {
    text.why = " cannot be read by the host.";
  } else if (error != 0) {
    text.why = " is not there.";
  }
  if (error != 0) return text;
  for (std::string line; files.ReadLine(file, &line) == 0;) text.lines.push_back(line);
  files.Close(file);
  text.read = true;
  return text;
}

std::string WhereOnTheDrives(DrivePlace place, const std::string& path) {
  switch (place) {
    case DrivePlace::kNoLetter:
      return path + " names no drive letter.";
    case DrivePlace::kNotMapped:
      return "drive " + path.substr(0, 2) + " is not shared with the host.";
    case DrivePlace::kAboveRoot:
      return path + " is outside drive " + path.substr(0, 2) + ".";
    case DrivePlace::kMapped:
      break;
  }
  return {};
}

}  // namespace

PlanResult PlanVisit(const std::string& tail, const DriveMap& drives, FileSystem& files) {
  if (!PrintableTail(tail)) return Refuse("its command line is not text.");
  const std::vector<std::string> words = SplitAtBlanks(tail);
  for (const std::string& word : words) {
    if (word[0] == '-') return Refuse("its command line holds " + word + ", an option.");
  }
  // The module is given the words, and reads the tail they make with one blank between:
  // the plan is made from that, so the two cannot read it differently.
  std::string doorTail;
  for (const std::string& word : words) doorTail += (doorTail.empty() ? "" : " ") + word;
  const CommandTail parsed = ParseCommandTail(doorTail);
  if (!parsed.hasPath) return Refuse("its command line has no /CP<directory>.");
  if (!parsed.pathCut || !parsed.nodeGiven) return Refuse("its command line has no /N<node>.");
  if (parsed.nodeCut) return Refuse("its /N<node> has more than two digits.");
  if (parsed.nodeNumber < 1) return Refuse("node 0 is no node.");
  const std::string& moduleDir = parsed.moduleDir;
  if (DrivePlace place = PlaceOf(drives, moduleDir); place != DrivePlace::kMapped)
    return Refuse(WhereOnTheDrives(place, moduleDir));

  auto onLinux = [&drives](const std::string& dosPath) { return TranslatePath(dosPath, &drives); };
  if (onLinux(moduleDir).empty()) return Refuse(moduleDir + " leads out of the drives.");
  const std::string configPath = VornikDatPath(moduleDir);
  const TextLines config = ReadLines(files, onLinux(configPath));
  if (!config.read) return Refuse(configPath + config.why);
  if (config.lines.empty()) return Refuse(configPath + " is not there.");
  // LORD's directory as the door takes it from VORNIK.DAT's first line.
  const std::string lordDir = TrimRight(DirectoryField(config.lines[kVornikLordDirLine - 1]));
  // The door takes nothing but the drives' DOS paths: a Linux path there names no file.
  if (DrivePlace place = PlaceOf(drives, lordDir); place != DrivePlace::kMapped)
    return Refuse("LORD's " + WhereOnTheDrives(place, lordDir));
  if (onLinux(lordDir).empty()) return Refuse("LORD's " + lordDir + " leads out of the drives.");

  const std::string infoPath = lordDir + InfoFileName(parsed.nodeNumber);
  const TextLines infoFile = ReadLines(files, onLinux(infoPath));
  if (!infoFile.read) return Refuse(infoPath + infoFile.why);
  const std::vector<std::string>& info = infoFile.lines;
  if (info.size() < static_cast<size_t>(kDropDriverLine)) return Refuse(infoPath + " is short.");
  const int64_t port = ReadNumber(info[kDropPortLine - 1]);
  if (port == 0) return Refuse("a local session cannot be played through the host.");
  if (port < 1 || port > 0x7FFF) return Refuse(infoPath + " names no port the relay can open.");

  PlanResult result;
  VisitPlan& plan = result.plan;
  plan.node = parsed.nodeNumber;
  plan.player = TrimRight(info[kDropNameLine - 1]);
  plan.fossil = NamesFossilDriver(info[kDropDriverLine - 1]);
  plan.port = static_cast<uint16_t>(port);
  // Without NODE<node>.DAT the relay takes the port's usual line; the door then reports
  // the missing file itself.
  if (const TextLines nodeFile =
          ReadLines(files, onLinux(lordDir + NodeFileName(parsed.nodeNumber)));
      nodeFile.read) {
    for (const std::string& line : nodeFile.lines) {
      if (int irq = NodePortInterrupt(line); irq >= 0) plan.irq = static_cast<uint8_t>(irq);
    }
  }
  plan.lordDir = onLinux(lordDir);
  plan.nodesDir = onLinux(moduleDir) + "/NODES";
  plan.args = words;
  return result;
}
