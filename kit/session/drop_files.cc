/*
 * Reads the caller's drop file and the node file into the session, and rewrites the drop file with
 * the session's fairy flag and time left. The paths are built from lordDir and nodeNumber, so both
 * must be set before any of these calls. OpenDropFile also leaves the path in infoPath, which
 * UpdateDropFile later renames its new file to. A missing file ends the run with nothing written
 * back.
 */
#include "kit/session/drop_files.h"

#include <cstdint>
#include <limits>

#include "kit/session/door_session.h"
#include "kit/session/number_text.h"
#include "kit/session/shared_files.h"
#include "kit/session/shutdown.h"
#include "kit/session/sysop_notes.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

constexpr int kDropLines = 14;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A drop-file value that does not fit its field is an overflow, as it always was.
template <typename Int>
Int LineValue(const std::string& line) {
  int64_t value = ReadNumber(line);
  // The number is read in 64 bits so that the range can be checked before narrowing: 40000 for an
  // int16_t goes to the trap, and counts as 0 if that returns.
  if (value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
    ErrorTrap(dos_error::kOverflow);
    return 0;
  }
  return static_cast<Int>(value);
}

// The record number is one more than the index, and it too must fit its 16 bits.
int16_t RecordNumber(const std::string& line) {
  int16_t index = LineValue<int16_t>(line);
  // Index 0 gives record 1, but 32767 would give 32768, one more than the type holds.
  if (index == std::numeric_limits<int16_t>::max()) {
    ErrorTrap(dos_error::kOverflow);
    return 0;
  }
  return static_cast<int16_t>(index + 1);
}

// Only the line is upper-cased, so the word must be passed in capitals.
bool Contains(const std::string& line, const std::string& word) {
  return UpperCase(line).find(word) != std::string::npos;
}

std::string NodeText() { return std::to_string(session.nodeNumber); }

// Steps shared by reading and rewriting: the existence check and the opening.
FileHandle OpenDropFile() {
  session.infoPath = FixedText(TrimRight(session.lordDir) + "INFO." + NodeText(), 43);
  std::string path = TrimRight(session.infoPath);
  if (FileExists(path) != 1) {
    NoteFileProblem("", path);
    FatalExit(path + " NOT FOUND!!!, Terminating...", 0);
  }
  return OpenShared(path, OpenMode::kTextRead);
}

}  // namespace

void ReadDropFile() {
  FileHandle file = OpenDropFile();
  // Lines are known by their position alone, so the unused ones must be read as well to keep the
  // count in step.
  for (int number = 1; number <= kDropLines; ++number) {
    std::string line = ReadTextLine(file);
    switch (number) {
      case 1:
        session.playerNumber = RecordNumber(line);
        break;
      case 2:
        // A value of 3 or more turns ANSI on; 2 and below leave it off.
        session.ansiMode = LineValue<int16_t>(line) > 2 ? 1 : 0;
        break;
      case 4:
        session.fairyFlag = Contains(line, "YES") ? 1 : 0;
        break;
      case 5:
        session.timeLeft = LineValue<int16_t>(line);
        break;
      case 6:
        session.dropName = FixedText(line, 30);
        break;
      case 9:
        session.comPort = LineValue<int16_t>(line);
        break;
      case 10:
        session.baudRate = LineValue<int32_t>(line);
        break;
      case 11:
        session.lockedRate = LineValue<int32_t>(line);
        break;
      case 12:
        session.useFossil = Contains(line, "FOSSIL") ? 1 : 0;
        break;
      default:
        break;
    }
  }
  CloseFile(file);
}

void ReadNodeFile() {
  std::string path = TrimRight(session.lordDir) + "NODE" + NodeText() + ".DAT";
  if (FileExists(path) != 1) {
    NoteFileProblem("", path);
    FatalExit(path + " NOT FOUND!!!, Terminating...", 0);
  }
  FileHandle file = OpenShared(path, OpenMode::kTextRead);
  std::string line;
  while (ReadTextLineUntilEnd(file, &line)) {
    // What passes here has at least the four characters of "PORT", so line.back() is never called
    // on an empty line.
    if (line.compare(0, 4, "PORT") != 0) continue;
    char last = line.back();
    session.portStatus = static_cast<int16_t>(IsDigit(last) ? last - '0' : 0);
  }
  CloseFile(file);
}

void UpdateDropFile() {
  FileHandle original = OpenDropFile();
  // The new text is built in the drop file's own directory because a rename can replace a file in
  // one step only within one file system.
  std::string tempPath = TrimRight(session.lordDir) + "INFO$$$$." + NodeText();
  FileHandle temp = OpenShared(tempPath, OpenMode::kTextWrite);
  for (int number = 1; number <= kDropLines; ++number) {
    std::string line = ReadTextLine(original);
    if (number == 4) line = session.fairyFlag == 1 ? "FAIRY YES" : "FAIRY NO";
    if (number == 5) line = std::to_string(session.timeLeft);
    WriteText(temp, line + "\r\n");
  }
  // The text is synced before the rename; otherwise a crash could leave the drop file's name on
  // contents that had not reached the disk.
  int error = platform().files->Sync(temp);
  if (error != 0) ErrorTrap(error);
  CloseFile(original);
  CloseFile(temp);
  // Renaming over the old file replaces it in one step: INFO.<node> never goes missing.
  error = platform().files->Rename(tempPath, TrimRight(session.infoPath));
  if (error != 0) ErrorTrap(error);
}
