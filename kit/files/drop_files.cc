#include "kit/files/drop_files.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <utility>

#include "kit/files/shared_files.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "lord/info_file.h"
#include "lord/node_file.h"
#include "lord/number_text.h"
#include "lord/vornik_dat.h"
#include "platform/door_environment.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// A drop-file value that does not fit its field is an overflow, as it always was.
template <typename Int>
Int LineValue(const std::string& line) {
  int64_t value = ReadNumber(line);
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    ErrorTrap(dos_error::kOverflow);
    return 0;
  }
  return static_cast<Int>(value);
}

// The record number is one more than the index, and it too must fit its 16 bits.
int16_t RecordNumber(const std::string& line) {
  int16_t index = LineValue<int16_t>(line);
  if (index == std::numeric_limits<int16_t>::max()) {
    ErrorTrap(dos_error::kOverflow);
    return 0;
  }
  return static_cast<int16_t>(index + 1);
}

// The existence check that reading and rewriting share; the drop file's path.
std::string CheckDropFile() {
  run().session.infoPath = PathField(run().session.lordDir, InfoFileName(run().session.nodeNumber));
  std::string path = TrimRight(run().session.infoPath);
  if (FileExists(path) != 1) {
    NoteFileProblem("", path);
    FatalExit(path + " NOT FOUND!!!, Terminating...", 0);
  }
  return path;
}

// No field of the drop file can use a line longer than LORD ever writes.
[[noreturn]] void CorruptDropFile() {
  FatalExit(TrimRight(run().session.infoPath) + " Corrupt!!!, Terminating...", 0);
}

// Printable as it stands: a drop file's line in a note for the sysop's terminal.
std::string Shown(const std::string& line) {
  std::string shown;
  for (char c : line) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return "\"" + shown + "\"";
}

// LORD has written INFO.<node> for another visit since start-up read it (a door that saves
// after its relay has come back, a sysop's hand): this visit's time left and fairy line
// are not this file's to change. True while line `number` is as start-up read it.
bool StillTheCallers(int number, const std::string& line) {
  const std::optional<DoorRun::DropOwner>& owner = run().dropOwner;
  if (!owner) return true;
  const std::string* read = number == kDropRecordLine ? &owner->recordLine
                            : number == kDropNameLine ? &owner->nameLine
                                                      : nullptr;
  if (read == nullptr || line == *read) return true;
  NoteAtEnd(TrimRight(run().session.infoPath) + " was left as it was: it is no longer this " +
            "caller's (its line " + std::to_string(number) + " is " + Shown(line) +
            ", start-up read " + Shown(*read) + ")");
  return false;
}

// One try at the rewrite, each step straight to the file system. A step that fails goes
// to the error trap; when the trap lets the run go on, the try is given up (INFO.<node> as
// it was, the temporary file removed) and false tells the caller to start afresh. A drop
// file that is no longer the caller's is left as it is, and the rewrite is over.
bool TryRewrite(const std::string& infoPath, const std::string& tempPath) {
  FileSystem& files = *platform().files;
  FileHandle original = -1;
  FileHandle temp = -1;
  auto tidyUp = [&] {
    if (original >= 0) files.Close(original);
    if (temp >= 0) files.Close(temp);
    RemoveDropFileTemp();
  };
  auto failed = [&](int error) {
    ErrorTrap(error);
    tidyUp();
    return false;
  };
  if (int error = files.Open(infoPath, OpenMode::kTextRead, &original); error != 0) {
    original = -1;
    return failed(error);
  }
  if (int error = files.CreateLike(tempPath, original, &temp); error != 0) {
    temp = -1;
    return failed(error);
  }
  run().pendingTemp = tempPath;
  for (int number = 1; number <= kDropLines; ++number) {
    std::string line;
    int error = files.ReadLine(original, &line);
    if (error == dos_error::kLineBufferOverflow) {
      tidyUp();
      CorruptDropFile();
    }
    if (error != 0) return failed(error);
    if (!StillTheCallers(number, line)) {
      tidyUp();
      return true;
    }
    if (number == kDropFairyLine) line = FairyLine(run().session.fairyFlag == 1);
    if (number == kDropTimeLeftLine) line = std::to_string(run().session.timeLeft);
    error = files.Write(temp, line + "\r\n");
    if (error != 0) return failed(error);
  }
  if (int error = files.Sync(temp); error != 0) return failed(error);
  // A handle is let go even when its close reports a failure.
  int error = files.Close(std::exchange(temp, -1));
  if (error != 0) return failed(error);
  error = files.Close(std::exchange(original, -1));
  if (error != 0) return failed(error);
  // Renaming over the old file replaces it in one step: INFO.<node> never goes missing.
  error = files.Rename(tempPath, infoPath);
  if (error != 0) return failed(error);
  run().pendingTemp.clear();
  return true;
}

}  // namespace

void ReadDropFile() {
  FileHandle file = OpenShared(CheckDropFile(), OpenMode::kTextRead);
  DoorRun::DropOwner owner;
  for (int number = 1; number <= kDropLines; ++number) {
    std::string line;
    RetryWhileTrapAsks([&] {
      int error = platform().files->ReadLine(file, &line);
      if (error == dos_error::kLineBufferOverflow) CorruptDropFile();
      return error;
    });
    switch (number) {
      case kDropRecordLine:
        owner.recordLine = line;
        run().session.playerNumber = RecordNumber(line);
        break;
      case kDropTerminalLine:
        run().session.ansiMode = LineValue<int16_t>(line) > 2 ? 1 : 0;
        break;
      case kDropFairyLine:
        run().session.fairyFlag = SaysFairy(line) ? 1 : 0;
        break;
      case kDropTimeLeftLine:
        run().session.timeLeft = LineValue<int16_t>(line);
        break;
      case kDropNameLine:
        owner.nameLine = line;
        run().session.dropName = FixedText(line, kDropNameWidth);
        break;
      case kDropPortLine:
        run().session.comPort = LineValue<int16_t>(line);
        break;
      case kDropBaudLine:
        run().session.baudRate = LineValue<int32_t>(line);
        break;
      case kDropLockedRateLine:
        run().session.lockedRate = LineValue<int32_t>(line);
        break;
      case kDropDriverLine:
        run().session.useFossil = NamesFossilDriver(line) ? 1 : 0;
        break;
      default:
        break;
    }
  }
  CloseFile(file);
  run().dropOwner = owner;
}

void ReadNodeFile() {
  std::string path = FileInDirectory(run().session.lordDir, NodeFileName(run().session.nodeNumber));
  if (FileExists(path) != 1) {
    NoteFileProblem("", path);
    FatalExit(path + " NOT FOUND!!!, Terminating...", 0);
  }
  FileHandle file = OpenShared(path, OpenMode::kTextRead);
  std::string line;
  while (ReadTextLineUntilEnd(file, &line)) {
    int interrupt = NodePortInterrupt(line);
    if (interrupt >= 0) run().session.portInterrupt = static_cast<int16_t>(interrupt);
  }
  CloseFile(file);
}

// The rewrite is one operation to the error trap: a refused step is waited out and the
// rewrite made again from the start, until the trap gives up and ends the run.
void UpdateDropFile() {
  // The bridge says the relay's run went back to LORD before this visit ended: LORD may
  // have written INFO.<node> for its next caller since. The caller's record is saved still.
  if (platform().handBackFd >= 0 && HandedBack(platform().handBackFd)) {
    std::fprintf(stderr,
                 "gorswald: %s left as it is: the relay went back to LORD before this "
                 "visit ended\n",
                 InfoFileName(run().session.nodeNumber).c_str());
    return;
  }
  const std::string infoPath = CheckDropFile();
  const std::string tempPath =
      FileInDirectory(run().session.lordDir, InfoTempName(run().session.nodeNumber));
  if (!RepeatWhileTrapAsks([&] { return TryRewrite(infoPath, tempPath); })) return;
  int error = platform().files->SyncDirectory(infoPath);
  if (error != 0) ErrorTrap(error);
  run().dropFileRewritten = true;
}

void RemoveDropFileTemp() {
  if (run().pendingTemp.empty()) return;
  platform().files->Remove(run().pendingTemp);
  run().pendingTemp.clear();
}
