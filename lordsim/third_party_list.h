#pragma once

#include <optional>
#include <string>
#include <vector>

// LORD's backtick colour codes removed: each "`" and the character after it.
std::string StripBacktickCodes(const std::string& text);

// 3RDPARTY.DAT holds one pair of lines per module: the command line, then the name LORD
// shows in its menu. The command line of the last pair whose name, without its colour
// codes, contains `moduleName` (letter case aside); nothing when no pair does.
std::optional<std::string> FindModuleCommand(const std::vector<std::string>& lines,
                                             const std::string& moduleName);
