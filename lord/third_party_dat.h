#pragma once

#include <optional>
#include <string>
#include <vector>

// 3RDPARTY.DAT, LORD's list of modules, in its directory.
constexpr const char* kThirdPartyDatName = "3RDPARTY.DAT";

// LORD's backtick colour codes removed: each "`" and the character after it.
std::string StripBacktickCodes(const std::string& text);

// 3RDPARTY.DAT holds one pair of lines per module: the command line, then the name LORD
// shows in its menu. The command line of the last pair whose name, without its colour
// codes, contains `moduleName` (letter case aside); nothing when no pair does.
std::optional<std::string> FindModuleCommand(const std::vector<std::string>& lines,
                                             const std::string& moduleName);

// Every "*" of a 3RDPARTY.DAT command line replaced by the node number, as LORD does.
std::string ReplaceNodeMarks(const std::string& line, int node);

// The words of a command line, split at blanks and tabs. No quoting and no shell: every
// character of a word reaches the program as it stands.
std::vector<std::string> SplitAtBlanks(const std::string& line);

// The module's pair of lines as the installer adds it for a module directory given without
// its final separator: the command line LORD runs ("*" for the node) and the menu name.
struct ModuleEntry {
  std::string commandLine;
  std::string menuName;
};
ModuleEntry GorsewaldEntry(const std::string& moduleDir);
