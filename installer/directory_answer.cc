/*
 * Removes at most one trailing separator, so a lone slash becomes empty and DirectoryPath turns it
 * into a single backslash.
 */
#include "installer/directory_answer.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string WithoutFinalSeparator(const std::string& answer) {
  if (!answer.empty() && IsSeparator(answer.back())) return answer.substr(0, answer.size() - 1);
  return answer;
}

std::string DirectoryPath(const std::string& answer) {
  return WithoutFinalSeparator(answer) + "\\";
}
