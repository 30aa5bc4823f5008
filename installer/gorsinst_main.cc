// GORSINST: installs the Gorsewald module into LORD. Answers come from the terminal, or
// one per line from a pipe or file when standard input is not a terminal.
#include <unistd.h>

#include <iostream>
#include <string>

#include "installer/console.h"
#include "installer/dialogue.h"
#include "installer/screen.h"
#include "installer/terminal_console.h"

namespace {

constexpr const char* kUsage = "usage: gorsinst [--help | --version]\n";

void PrintHelp() {
  std::cout << kUsage
            << "Installs the Gorsewald module into LORD. Run it in the module's directory:\n"
               "it asks for LORD's directory, the module's directory, the board's name and\n"
               "the sysop's names, then writes VORNIK.DAT here and adds the module's entry\n"
               "to LORD's 3RDPARTY.DAT and two lines to LOGNOW.TXT.\n"
               "Answers are read one per line when standard input is not a terminal.\n"
               "Exit codes: 0 installed, 1 LORD's directory not found, 2 a file could not be\n"
               "written, 3 the answers ended before they were confirmed.\n"
               "See gorsinst(8).\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string option = argv[1];
    if (argc == 2 && (option == "--help" || option == "-h")) {
      PrintHelp();
      return 0;
    }
    if (argc == 2 && option == "--version") {
      std::cout << "gorsinst " GORS_VERSION "\n";
      return 0;
    }
    const bool dash = !option.empty() && option[0] == '-';
    std::cerr << "gorsinst: " << (dash ? "unknown option " : "unexpected argument ") << option
              << "\n"
              << kUsage;
    return 2;
  }
  Screen screen(std::cout);
  if (isatty(STDIN_FILENO)) {
    TerminalConsole console(STDIN_FILENO, std::cout);
    return RunInstaller(console, screen, ".");
  }
  StreamConsole console(std::cin, std::cout);
  return RunInstaller(console, screen, ".");
}
