/*
 * Picks a module's command line out of pairs of lines by looking for its name in the displayed
 * one, with colour codes removed and both sides in lower case.
 */
#include "lordsim/third_party_list.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, so bytes above 127 must arrive as
  // unsigned char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string StripBacktickCodes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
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
  // The bound leaves out a last line without a partner, and a later match overwrites an earlier
  // one.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (Lower(StripBacktickCodes(lines[i + 1])).find(wanted) != std::string::npos) found = lines[i];
  }
  return found;
}
