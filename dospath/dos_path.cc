/*
 * Splits a path into names and resolves them left to right, each against the directory the earlier
 * names led to. Both public functions work this way, but differ in where they start and how they
 * treat dot names. The disk is consulted at each step, so the result depends on what exists at the
 * time of the call. A name that matches nothing is no error here: it stays in the result.
 */
#include "dospath/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// lstat does not follow links, so a dangling symbolic link still counts as an exact match.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The name in dir (the current directory when empty) that stands for name: itself when it
// exists, else its first case-insensitive match in sorted order, else itself.
std::string MatchName(const std::string& dir, const std::string& name) {
  if (name == "." || name == ".." || Exists(Join(dir, name))) return name;
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return name;
  std::vector<std::string> matches;
  while (const dirent* entry = readdir(listing)) {
    if (SameIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  closedir(listing);
  if (matches.empty()) return name;
  // The smallest name by byte value wins, whatever order readdir gives: of "Info.1" and "INFO.1",
  // the second is taken.
  return *std::min_element(matches.begin(), matches.end());
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  for (char c : path) {
    if (!IsSeparator(c)) {
      name += c;
    } else if (!name.empty()) {
      names.push_back(name);
      name.clear();
    }
  }
  if (!name.empty()) names.push_back(name);
  return names;
}

bool HasDrive(const std::string& path) {
  // A path under two characters yields '\0' here, which fails the letter test before path[1] is
  // read.
  const char letter = LowerAscii(path.size() >= 2 ? path[0] : '\0');
  return letter >= 'a' && letter <= 'z' && path[1] == ':';
}

}  // namespace

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string LinuxPath(const std::string& path, const std::string& base_dir) {
  // "C:LORD" loses its drive and counts as absolute, giving "/LORD" rather than a path under
  // base_dir.
  const std::string rest = HasDrive(path) ? path.substr(2) : path;
  const bool absolute = HasDrive(path) || (!rest.empty() && IsSeparator(rest.front()));
  std::string result = absolute ? "/" : base_dir;
  for (const std::string& name : Names(rest)) result = Join(result, MatchName(result, name));
  return result.empty() ? "." : result;
}

std::string LinuxPathBelow(const std::string& path, const std::string& root) {
  std::string result = root;
  for (const std::string& name : Names(path)) {
    if (name == ".") continue;
    if (name == "..") {
      // With root "/srv/c", "/srv/c/LORD" is cut to length 6, the root itself; a further ".."
      // finds the slash at 4, but root's length keeps the cut at 6.
      result.resize(std::max(result.rfind('/'), root.size()));
      continue;
    }
    result = Join(result, MatchName(result, name));
  }
  return result;
}
