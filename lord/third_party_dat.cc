/*
 * Finds, builds and takes apart the two-line module entries of 3RDPARTY.DAT. Names are compared in
 * lower case with their colour codes removed.
 */
#include "lord/third_party_dat.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string StripBacktickCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after the backtick goes too: "`9G`7o" gives "Go". A backtick at the very end
    // is dropped alone.
    if (text[i] == '`')
      ++i;
    else
      out += text[i];
  }
  return out;
}

std::optional<std::string> FindModuleCommand(const std::vector<std::string>& lines,
                                             const std::string& moduleName) {
  std::optional<std::string> found;
  const std::string wanted = Lower(moduleName);
  // Lines i and i + 1 form a pair; an odd last line has no name and is ignored.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (Lower(StripBacktickCodes(lines[i + 1])).find(wanted) != std::string::npos) found = lines[i];
  }
  return found;
}

std::string ReplaceNodeMarks(const std::string& line, int node) {
  std::string out;
  for (char c : line) {
    if (c == '*')
      out += std::to_string(node);
    else
      out += c;
  }
  return out;
}

std::vector<std::string> SplitAtBlanks(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

ModuleEntry GorsewaldEntry(const std::string& moduleDir) {
  // Without its codes the menu name reads "Gorsewald v1.01", which is what a search for the module
  // matches.
  return {moduleDir + "\\GORSWALD.EXE /CP" + moduleDir + " /N*", "`9G`7orsewald `1v`91`1.1`901"};
}
