#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// VORNIK.DAT, the module's configuration in its directory: LORD's directory, the module's,
// the board's name and the sysop's first and last names, one a line.
constexpr const char* kVornikDatName = "VORNIK.DAT";
constexpr int kVornikLines = 5;
constexpr int kVornikLordDirLine = 1;  // from 1
constexpr int kVornikIgmDirLine = 2;
constexpr int kVornikBbsNameLine = 3;
constexpr int kVornikSysopFirstNameLine = 4;
constexpr int kVornikSysopLastNameLine = 5;

// The widths the module keeps the names in.
constexpr size_t kBbsNameWidth = 30;
constexpr size_t kSysopNameWidth = 15;

struct VornikDat {
  std::string lordDir;
  std::string igmDir;
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  // The file's lines, as written.
  std::vector<std::string> Lines() const;
};

// The lines (at least five) as the module keeps them: each directory its field after the
// directory rule, each name cut or blank-padded to its width.
VornikDat VornikFields(std::span<const std::string> lines);
// A name line longer than its field was cut.
bool NamesCut(std::span<const std::string> lines);

// VORNIK.DAT in the module's directory as the command line gives it (DOS form, no final
// backslash).
std::string VornikDatPath(const std::string& moduleDir);

// The widest directory the module keeps, with its final backslash.
constexpr size_t kDirWidth = 31;
// The widest path of a file in such a directory the module keeps: the directory and a DOS
// name of 12.
constexpr size_t kPathWidth = kDirWidth + 12;

// The directory rule: a field that does not end in a backslash is trimmed, upper-cased and
// given one, then cut to the field's 31 characters.
std::string ApplyDirectoryRule(const std::string& field);
// A directory line of VORNIK.DAT as its 31-character field, after the rule.
std::string DirectoryField(const std::string& line);
// A directory field that lost its backslash at the 31st character was cut.
bool DirectoryCut(const std::string& field);
// A file in the directory of a field.
std::string FileInDirectory(const std::string& dirField, const std::string& name);
// The same as its 43-character path field.
std::string PathField(const std::string& dirField, const std::string& name);
