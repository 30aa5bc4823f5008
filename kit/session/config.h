#pragma once

#include <array>
#include <string>

// Reads VORNIK.DAT into the session; ends the program when it is missing or wrong. The file
// is left open until CloseConfig.
void ReadConfig(const std::string& configPath);
void CloseConfig();

// ReadConfig's steps, for the configuration check to walk one by one.
using ConfigLines = std::array<std::string, 5>;
// The five lines as the file holds them; ends the program when the file is missing or short.
ConfigLines ReadConfigLines(const std::string& configPath);
// The lines into lordDir, igmDir and the three names.
void ApplyConfigLines(const ConfigLines& lines);
// Ends the program when lordDir holds no PLAYER.DAT.
void CheckPlayerFileInLordDir();

// The directory rule: a field that does not end in a backslash is trimmed, upper-cased and
// given one, then cut to the field's 31 characters.
std::string ApplyDirectoryRule(const std::string& field);
// A directory line of VORNIK.DAT as its 31-character field, after the rule.
std::string DirectoryField(const std::string& line);
