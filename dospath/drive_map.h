#pragma once

#include <array>
#include <optional>
#include <string>

// The drive letters of a PC emulator, each standing for a Linux directory. Set, a DOS path
// with a letter is looked up below that letter's directory; without one (every run outside
// a bridge) a letter stands for the root of the file system.
class DriveMap {
 public:
  // "C=/srv/bbs;D=/srv/d": letters (either case) and absolute directories, ';' between.
  // Nothing, with the reason in *error, when a part is malformed or a letter repeats.
  static std::optional<DriveMap> Parse(const std::string& text, std::string* error);
  // One "C=/srv/bbs" more; false, with the reason in *error, as for Parse.
  bool Add(const std::string& drive, std::string* error);

  // The directory of a letter, or nullptr when the map does not hold it.
  const std::string* Root(char letter) const;
  // The form Parse reads: "C=/srv/bbs;D=/srv/d".
  std::string Text() const;
  bool Empty() const;

 private:
  std::array<std::string, 26> roots_;
};

// Where a DOS path stands under a map.
enum class DrivePlace {
  kNoLetter,   // no "X:" in front: not the map's business
  kMapped,     // below a mapped letter's directory
  kNotMapped,  // a letter the map does not hold
  kAboveRoot,  // ".." climbs out of the letter's directory
};
DrivePlace PlaceOf(const DriveMap& map, const std::string& path);

// The Linux path a DOS or Linux path names under the map: a path on a mapped letter below
// that letter's directory, a path without a letter as LinuxPath takes it from base_dir;
// nothing ("") on a letter the map does not hold or above its directory.
std::string LinuxPathOnDrives(const std::string& path, const DriveMap& map,
                              const std::string& base_dir);
