/*
 * Lists the configuration's fields in file order and shapes directory text for its fixed-width
 * field.
 */
#include "lord/vornik_dat.h"

#include "lord/text.h"

std::vector<std::string> VornikDat::Lines() const {
  return {lordDir, igmDir, bbsName, sysopFirstName, sysopLastName};
}

std::string ApplyDirectoryRule(const std::string& field) {
  std::string trimmed = TrimRight(field);
  if (!trimmed.empty() && trimmed.back() == '\\') return field;
  // For example, "c:\lord" becomes "C:\LORD\" and is then blank-padded to 31 characters.
  return FixedText(UpperCase(TrimLeft(trimmed)) + "\\", kDirWidth);
}

std::string DirectoryField(const std::string& line) {
  return ApplyDirectoryRule(FixedText(line, kDirWidth));
}
