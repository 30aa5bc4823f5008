#pragma once

#include <string>

// Reads VORNIK.DAT into the session; ends the program when it is missing or wrong. The file
// is left open until CloseConfig.
void ReadConfig(const std::string& configPath);
void CloseConfig();

// The directory rule: a field that does not end in a backslash is trimmed, upper-cased and
// given one, then cut to the field's 31 characters.
std::string ApplyDirectoryRule(const std::string& field);
