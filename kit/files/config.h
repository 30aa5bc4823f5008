#pragma once

#include <array>
#include <string>

#include "lord/vornik_dat.h"

// Reads VORNIK.DAT into the session; ends the program when it is missing or wrong. The file
// is left open until CloseConfig.
void ReadConfig(const std::string& configPath);
void CloseConfig();

// ReadConfig's steps, for the configuration check to walk one by one.
using ConfigLines = std::array<std::string, kVornikLines>;
// The five lines as the file holds them; ends the program when the file is missing or short.
ConfigLines ReadConfigLines(const std::string& configPath);
// The lines into lordDir, igmDir and the three names.
void ApplyConfigLines(const ConfigLines& lines);
// Ends the program when lordDir holds no PLAYER.DAT.
void CheckPlayerFileInLordDir();
