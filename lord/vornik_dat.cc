/*
 * Turns the lines of VORNIK.DAT into fixed-width fields and builds DOS paths from them. Directory
 * lines are cut or padded first and then put through the directory rule, so DirectoryCut can tell
 * from the finished field alone whether the backslash still fitted.
 */
#include "lord/vornik_dat.h"

#include "lord/text.h"

namespace {

// Takes the line number from 1 and does not check it, so callers must pass all the lines they ask
// for.
const std::string& Line(std::span<const std::string> lines, int number) {
  return lines[static_cast<size_t>(number - 1)];
}

}  // namespace

std::vector<std::string> VornikDat::Lines() const {
  return {lordDir, igmDir, bbsName, sysopFirstName, sysopLastName};
}

VornikDat VornikFields(std::span<const std::string> lines) {
  return {DirectoryField(Line(lines, kVornikLordDirLine)),
          DirectoryField(Line(lines, kVornikIgmDirLine)),
          FixedText(Line(lines, kVornikBbsNameLine), kBbsNameWidth),
          FixedText(Line(lines, kVornikSysopFirstNameLine), kSysopNameWidth),
          FixedText(Line(lines, kVornikSysopLastNameLine), kSysopNameWidth)};
}

bool NamesCut(std::span<const std::string> lines) {
  return Line(lines, kVornikBbsNameLine).size() > kBbsNameWidth ||
         Line(lines, kVornikSysopFirstNameLine).size() > kSysopNameWidth ||
         Line(lines, kVornikSysopLastNameLine).size() > kSysopNameWidth;
}

std::string VornikDatPath(const std::string& moduleDir) {
  return moduleDir + "\\" + kVornikDatName;
}

std::string ApplyDirectoryRule(const std::string& field) {
  std::string trimmed = TrimRight(field);
  // A field already ending in a backslash keeps its letter case and leading blanks.
  if (!trimmed.empty() && trimmed.back() == '\\') return field;
  // 30 characters and the backslash just fit; with 31 the backslash is the 32nd and is cut off. An
  // empty field becomes "\".
  return FixedText(UpperCase(TrimLeft(trimmed)) + "\\", kDirWidth);
}

std::string DirectoryField(const std::string& line) {
  return ApplyDirectoryRule(FixedText(line, kDirWidth));
}

bool DirectoryCut(const std::string& field) {
  std::string trimmed = TrimRight(field);
  return trimmed.empty() || trimmed.back() != '\\';
}

std::string FileInDirectory(const std::string& dirField, const std::string& name) {
  return TrimRight(dirField) + name;
}

std::string PathField(const std::string& dirField, const std::string& name) {
  return FixedText(FileInDirectory(dirField, name), kPathWidth);
}
