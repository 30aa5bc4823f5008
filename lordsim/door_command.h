#pragma once

#include <optional>
#include <string>
#include <vector>

// A program to run and its arguments, argv[0] being the program itself.
struct DoorCommand {
  std::string program;
  std::vector<std::string> argv;
};

// Every "*" of a 3RDPARTY.DAT command line replaced by the node number, as LORD does.
std::string ReplaceNodeMarks(const std::string& line, int node);

// The words of a command line, split at blanks and tabs. No quoting and no shell: every
// character of a word reaches the program as it stands.
std::vector<std::string> SplitAtBlanks(const std::string& line);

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
