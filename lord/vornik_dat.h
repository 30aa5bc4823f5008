#pragma once

#include <cstddef>
#include <string>
#include <vector>

// VORNIK.DAT, the module's configuration in its directory: LORD's directory, the module's,
// the board's name and the sysop's first and last names, one a line.
struct VornikDat {
  std::string lordDir;
  std::string igmDir;
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::vector<std::string> Lines() const;
};
constexpr int kVornikLines = 5;

// The widest directory the module keeps, with its final backslash.
constexpr size_t kDirWidth = 31;

// The directory rule: a field that does not end in a backslash is trimmed, upper-cased and
// given one, then cut to the field's 31 characters.
std::string ApplyDirectoryRule(const std::string& field);
// A directory line of VORNIK.DAT as its 31-character field, after the rule.
std::string DirectoryField(const std::string& line);
