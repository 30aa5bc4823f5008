/*
 * Collects notes for the sysop in one process-wide list; after StartupFinished new ones are
 * dropped, while earlier ones stay readable.
 */
#include "kit/session/sysop_notes.h"

#include "platform/file_access.h"
#include "platform/files.h"

namespace {
bool finished = false;
// Built on first use, whatever the order of static initialisation.
std::vector<std::string>& Notes() {
  static std::vector<std::string> notes;
  return notes;
}
}  // namespace

void NoteForSysop(const std::string& note) {
  if (!finished) Notes().push_back(note);
}

void StartupFinished() { finished = true; }

const std::vector<std::string>& SysopNotes() { return Notes(); }

void NoteFileProblem(const std::string& what, const std::string& dosPath) {
  const std::string linux = TranslatePath(dosPath);
  std::string problem = AccessProblem(linux, Access::kRead);
  // With no access problem found, the note blames the file's kind.
  NoteForSysop(what + (problem.empty() ? linux + ": not an ordinary file" : problem));
}
