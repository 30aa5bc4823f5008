#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lord/third_party_dat.h"

// A program to run and its arguments, argv[0] being the program itself.
struct DoorCommand {
  std::string program;
  std::vector<std::string> argv;
};

// Where LORD looks for a module's program: a relative name is taken from LORD's directory,
// where LORD runs; a program not found at its own path is looked for in fallbackDir.
struct ProgramPlaces {
  std::string lordDir;
  std::string fallbackDir;
};

// The native program that a DOS program name stands for: ".EXE" dropped and the path
// translated; when that names no executable, the program of the same name in fallbackDir.
// Nothing when neither exists; `tried` then lists the places looked at.
std::optional<std::string> NativeProgram(const std::string& dosProgram, const ProgramPlaces& places,
                                         std::vector<std::string>* tried);

// The command LORD runs for a 3RDPARTY.DAT command line on a node. Nothing when the line is
// empty or its program is not found; `error` says why.
std::optional<DoorCommand> BuildDoorCommand(const std::string& line, int node,
                                            const ProgramPlaces& places, std::string* error);
