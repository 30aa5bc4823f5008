#pragma once

#include <string>

// The one rule by which the door and the installer turn the paths of a DOS set-up into
// Linux paths. It knows nothing of either program, so both link it.

// Letters a to z made upper case, as DOS does; other characters stay.
std::string UpperCase(std::string text);

// The Linux path that a DOS or Linux path names. A drive letter and colon stand for the
// root, a backslash is a separator like the slash, and each name is matched exactly first
// and then without regard to letter case (the first such name in sorted order); a name
// found neither way is kept as written. A relative path is taken from base_dir, the current
// directory when base_dir is empty; a path that names nothing else names ".".
std::string LinuxPath(const std::string& path, const std::string& base_dir);

// The Linux path of `path`'s names taken below `root`, a directory that stands for a
// drive's root: as LinuxPath, but "." is dropped and ".." goes up no further than root.
std::string LinuxPathBelow(const std::string& path, const std::string& root);
