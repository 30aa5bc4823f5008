/*
 * Turns paths, stops and cut fields into the phrases the configuration check prints, translating
 * DOS paths first so that the reader sees names of the Linux file system.
 */
#include "kit/session/check_wording.h"

#include <iterator>

#include "dospath/dos_path.h"
#include "lord/info_file.h"
#include "lord/text.h"
#include "lord/vornik_dat.h"
#include "platform/files.h"

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string FileProblem(const std::string& dosPath, Access want) {
  const std::string linux = TranslatePath(dosPath);
  std::string problem = AccessProblem(linux, want);
  return problem.empty() ? linux + ": not found as an ordinary file" : problem;
}

std::string StopProblem(const Stop& stop, const std::string& dosPath) {
  // Told before the access test: the file was opened and read here, so AccessProblem would likely
  // find nothing. The bare error number is the last resort, when the system sees no problem
  // either.
  if (stop.errorCode == dos_error::kInputPastEnd) return TranslatePath(dosPath) + " ends too soon";
  std::string problem = AccessProblem(TranslatePath(dosPath), Access::kRead);
  if (!problem.empty()) return problem;
  return TranslatePath(dosPath) + ": error #" + std::to_string(stop.errorCode);
}

std::string CutProblem(const std::string& line, const std::string& field) {
  return Quoted(TrimRight(line)) + " is " + std::to_string(TrimRight(line).size()) +
         " characters; the module keeps " + std::to_string(kDirWidth) +
         " with the final backslash and reads " + Quoted(TrimRight(field));
}

std::string Lines(int count) { return std::to_string(count) + " lines"; }

std::string NumberLines() {
  const int lines[] = {kDropRecordLine, kDropTimeLeftLine, kDropPortLine, kDropBaudLine,
                       kDropLockedRateLine};
  std::string named;
  for (size_t i = 0; i < std::size(lines); ++i) {
    // Nothing stands before the first number, " or " before the last and a comma before the
    // others, so five numbers read as "a, b, c, d or e".
    named += (i == 0 ? "" : i + 1 == std::size(lines) ? " or " : ", ") + std::to_string(lines[i]);
  }
  return named;
}

std::string VornikLine(int number) { return "VORNIK.DAT line " + std::to_string(number); }
std::string LineOfVornik(int number) { return "line " + std::to_string(number) + " of VORNIK.DAT"; }

std::string ShortLinkFix(const std::string& line, const std::string& name) {
  // For the name "lord" this gives the link /lord and the DOS path C:\LORD, short enough for the
  // field with its final backslash.
  return "reach the directory through a short link (ln -s " + TranslatePath(TrimRight(line)) +
         " /" + name + ") and give that (C:\\" + UpperCase(name) + ") to gorsinst";
}
