/*
 * Stateless text conversions that work on their own copies and leave the caller's strings
 * unchanged.
 */
#include "tests/installer/text_forms.h"

#include <algorithm>
#include <cctype>

std::string DosForm(const std::string& linux_path) {
  std::string dos = "c:" + linux_path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // Skipping the inserted text keeps it from being matched again: "a" to "aa" turns "aba" into
  // "aabaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}
