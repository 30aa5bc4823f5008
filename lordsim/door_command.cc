/*
 * Turns a 3RDPARTY.DAT command line into a native program and its argument list. The line gets its
 * node number and is split into words; the first word is then resolved to an executable file, and
 * the others are passed on unchanged. A failed search hands back the places it tried, which become
 * part of the error text.
 */
#include "lordsim/door_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/files.h"

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  // Directories can carry the execute bit too, so the path must also be a regular file.
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  return tail == ".EXE";
}

// A leading separator or a drive letter with a colon is enough: "C:GAME" also counts as absolute
// and is not put under LORD's directory.
bool IsAbsolute(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
         (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':');
}

// The last name of a DOS or Linux path.
std::string BaseName(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::optional<std::string> NativeProgram(const std::string& dosProgram, const ProgramPlaces& places,
                                         std::vector<std::string>* tried) {
  std::string name = dosProgram;
  if (EndsWithExe(name)) name.resize(name.size() - 4);
  std::vector<std::string> candidates = {
      TranslatePath(IsAbsolute(name) ? name : places.lordDir + "/" + name)};
  std::string base = BaseName(name);
  // A name that ends in a separator has no base, and the fallback directory itself would become
  // the candidate.
  if (!base.empty()) candidates.push_back(TranslatePath(places.fallbackDir + "/" + base));
  // The order matters: the program's own path wins over the fallback directory.
  for (const std::string& candidate : candidates) {
    if (IsExecutableFile(candidate)) return candidate;
  }
  if (tried) *tried = candidates;
  return std::nullopt;
}

std::optional<DoorCommand> BuildDoorCommand(const std::string& line, int node,
                                            const ProgramPlaces& places, std::string* error) {
  std::vector<std::string> words = SplitAtBlanks(ReplaceNodeMarks(line, node));
  if (words.empty()) {
    *error = "the command line is empty";
    return std::nullopt;
  }
  std::vector<std::string> tried;
  std::optional<std::string> program = NativeProgram(words[0], places, &tried);
  if (!program) {
    *error = "no program for " + words[0] + " (looked for";
    for (const std::string& place : tried) *error += " " + place;
    *error += ")";
    return std::nullopt;
  }
  DoorCommand command{*program, words};
  // The door sees the native path that was found as its argv[0], not the DOS name from the file.
  command.argv[0] = *program;
  return command;
}
