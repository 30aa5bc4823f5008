/*
 * Holds a table from drive letters to Linux directories, read from text such as
 * "C=/srv/c;D=/srv/d", and translates DOS paths through it. PlaceOf judges a path by its text and
 * the table alone; LinuxPathOnDrives acts on that verdict, so a path climbing above its drive is
 * turned down before any directory is searched. An empty slot marks an unmapped letter, which
 * works because Add accepts no empty root.
 */
#include "dospath/drive_map.h"

#include <cctype>

#include "dospath/dos_path.h"

namespace {

int LetterIndex(char letter) {
  int upper = std::toupper(static_cast<unsigned char>(letter));
  return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

}  // namespace

std::optional<DriveMap> DriveMap::Parse(const std::string& text, std::string* error) {
  DriveMap map;
  size_t start = 0;
  // The "<=" lets an empty last piece reach Add, which rejects it: empty text and a trailing ';'
  // both fail to parse.
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (!map.Add(text.substr(start, end - start), error)) return std::nullopt;
    start = end + 1;
  }
  return map;
}

bool DriveMap::Add(const std::string& drive, std::string* error) {
  int index = drive.size() >= 2 && drive[1] == '=' ? LetterIndex(drive[0]) : -1;
  std::string root = index >= 0 ? drive.substr(2) : "";
  if (index < 0 || root.empty() || root[0] != '/' || root.find(';') != std::string::npos) {
    *error = "\"" + drive + "\" is not a drive letter, '=' and an absolute directory";
    return false;
  }
  // Letters are compared by index, so "c=/a;C=/b" counts as a duplicate.
  if (!roots_[index].empty()) {
    *error = "drive " + std::string(1, static_cast<char>('A' + index)) + ": is given twice";
    return false;
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  roots_[index] = root;
  return true;
}

// The pointer leads into this map, so it must not outlive it.
const std::string* DriveMap::Root(char letter) const {
  int index = LetterIndex(letter);
  return index >= 0 && !roots_[index].empty() ? &roots_[index] : nullptr;
}

std::string DriveMap::Text() const {
  std::string text;
  for (int i = 0; i < 26; ++i) {
    if (roots_[i].empty()) continue;
    if (!text.empty()) text += ';';
    text += std::string(1, static_cast<char>('A' + i)) + "=" + roots_[i];
  }
  return text;
}

bool DriveMap::Empty() const { return Text().empty(); }

DrivePlace PlaceOf(const DriveMap& map, const std::string& path) {
  if (path.size() < 2 || path[1] != ':' || LetterIndex(path[0]) < 0) return DrivePlace::kNoLetter;
  if (map.Root(path[0]) == nullptr) return DrivePlace::kNotMapped;
  // DOS paths on a drive start from its root, so depth counts from there.
  int depth = 0;
  size_t start = 2;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    if (name == "..") {
      // Depth is checked at each step, not just at the end: "C:\A\..\..\B" goes 1, 0, -1 and is
      // refused although it comes back down.
      if (--depth < 0) return DrivePlace::kAboveRoot;
    } else if (!name.empty() && name != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return DrivePlace::kMapped;
}

std::string LinuxPathOnDrives(const std::string& path, const DriveMap& map,
                              const std::string& base_dir) {
  switch (PlaceOf(map, path)) {
    case DrivePlace::kNoLetter:
      return LinuxPath(path, base_dir);
    case DrivePlace::kMapped:
      return LinuxPathBelow(path.substr(2), *map.Root(path[0]));
    // An empty string means refusal, distinct from the other branches, since LinuxPath gives at
    // least "." and LinuxPathBelow at least the root.
    default:
      return "";
  }
}
