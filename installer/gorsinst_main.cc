// GORSINST: installs the Gorsewald module into LORD. Answers come from the terminal, or
// one per line from a pipe or file when standard input is not a terminal.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "installer/console.h"
#include "installer/dialogue.h"
#include "installer/screen.h"
#include "installer/terminal_console.h"

namespace {

constexpr const char* kUsage = "usage: gorsinst [--drive X=DIR]... | --help | --version\n";

void PrintHelp() {
  std::cout << kUsage
            << "Installs the Gorsewald module into LORD. Run it in the module's directory:\n"
               "it asks for LORD's directory, the module's directory, the board's name and\n"
               "the sysop's names, then writes VORNIK.DAT here and adds the module's entry\n"
               "to LORD's 3RDPARTY.DAT and two lines to LOGNOW.TXT.\n"
               "Answers are read one per line when standard input is not a terminal.\n"
               "On a board whose DOS LORD runs in an emulator, give its drives (--drive\n"
               "C=/srv/bbs, once per letter, or GORSWALD_DRIVES=C=/srv/bbs;D=...): the\n"
               "directories are then answered as DOS sees them (C:\\LORD), and the DOS\n"
               "relay is put into the module's directory as GORSWALD.EXE.\n"
               "Exit codes: 0 installed, 1 LORD's directory not found, 2 a file could not be\n"
               "written, 3 the answers ended before they were confirmed.\n"
               "See gorsinst(8).\n";
}

// The DOS relay the package installs, or the one built beside this program.
std::vector<std::string> RelaySources() {
  // The error_code form keeps read_symlink from throwing; if the link cannot be read, the places
  // are taken from the current directory.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path dir = error ? std::filesystem::path(".") : self.parent_path();
  // A program at /usr/bin/gorsinst gives /usr/share/gorsewald/GORSWALD.EXE, then
  // /usr/bin/dos/GORSWALD.EXE.
  return {(dir / "../share/gorsewald/GORSWALD.EXE").lexically_normal().string(),
          (dir / "dos/GORSWALD.EXE").string()};
}

int Usage(const std::string& problem) {
  std::cerr << "gorsinst: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Answered only as the sole argument; beside others, the loop below treats these options like
  // any other argument.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    PrintHelp();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "gorsinst " GORS_VERSION "\n";
    return 0;
  }
  // Stays empty when no drives are named, and RunInstaller then gets a null pointer.
  std::optional<BoardDrives> board;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--drive") {
      const bool dash = !args[i].empty() && args[i][0] == '-';
      return Usage((dash ? "unknown option " : "unexpected argument ") + args[i]);
    }
    // Tested before ++i reads the value, so a trailing --drive cannot index past the end.
    if (i + 1 == args.size()) return Usage("--drive needs a letter, '=' and a directory");
    if (!board) board.emplace();
    std::string error;
    // ++i consumes the value and the loop's own step moves past it: for --drive C=/a --drive D=/b,
    // i is 0 and then 2 at the top.
    if (!board->map.Add(args[++i], &error)) return Usage(error);
  }
  // The variable counts only when no --drive was given, so the two are never merged; an empty
  // value is the same as an unset one.
  if (const char* drives = getenv("GORSWALD_DRIVES"); !board && drives != nullptr && *drives) {
    std::string error;
    std::optional<DriveMap> map = DriveMap::Parse(drives, &error);
    if (!map) return Usage("GORSWALD_DRIVES: " + error);
    board = BoardDrives{*map, {}};
  }
  // Filled in once here, for drives from either source.
  if (board) board->relaySources = RelaySources();
  // Points into board, which lives until main returns and so outlasts the RunInstaller call.
  const BoardDrives* drives = board ? &*board : nullptr;
  Screen screen(std::cout);
  if (isatty(STDIN_FILENO)) {
    // Scoped to this block: the destructor puts the terminal's settings back after RunInstaller
    // has given its result and before main returns.
    TerminalConsole console(STDIN_FILENO, std::cout);
    return RunInstaller(console, screen, ".", drives);
  }
  StreamConsole console(std::cin, std::cout);
  return RunInstaller(console, screen, ".", drives);
}
