// GORSINST: installs the Gorsewald module into LORD. Answers come from the terminal, or
// one per line from a pipe or file when standard input is not a terminal.
#include <unistd.h>

#include <iostream>

#include "installer/console.h"
#include "installer/dialogue.h"
#include "installer/screen.h"
#include "installer/terminal_console.h"

int main() {
  Screen screen(std::cout);
  if (isatty(STDIN_FILENO)) {
    TerminalConsole console(STDIN_FILENO, std::cout);
    return RunInstaller(console, screen, ".");
  }
  StreamConsole console(std::cin, std::cout);
  return RunInstaller(console, screen, ".");
}
