/*
 * Collects notes in the current run's two lists: one closes when start-up finishes, the other
 * stays open and refuses repeats.
 */
#include "kit/state/sysop_notes.h"

#include <algorithm>

#include "dospath/drive_map.h"
#include "kit/state/door_run.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "platform/platform.h"

void NoteForSysop(const std::string& note) {
  if (!run().sysopNotes.finished) run().sysopNotes.lines.push_back(note);
}

void StartupFinished() { run().sysopNotes.finished = true; }

const std::vector<std::string>& SysopNotes() { return run().sysopNotes.lines; }

void NoteAtEnd(const std::string& note) {
  std::vector<std::string>& notes = run().sysopNotes.atEnd;
  if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
}

const std::vector<std::string>& EndNotes() { return run().sysopNotes.atEnd; }

void NoteFileProblem(const std::string& what, const std::string& dosPath) {
  const std::string linux = TranslatePath(dosPath);
  // An empty translation leaves no Linux path to check, so the note gives the DOS path and the
  // drives instead.
  if (linux.empty() && platform().drives != nullptr) {
    NoteForSysop(what + dosPath + ", which is outside the emulator's drives (" +
                 platform().drives->Text() + ")");
    return;
  }
  std::string problem = AccessProblem(linux, Access::kRead);
  // An empty problem means no obstacle to reading was reported, so the note blames the file's
  // kind.
  NoteForSysop(what + (problem.empty() ? linux + ": not an ordinary file" : problem));
}
