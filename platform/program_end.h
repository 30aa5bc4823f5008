#pragma once

// The program's one way out. main() catches ProgramEnd and returns its code; a test
// catches it to look at what the run left behind.
struct ProgramEnd {
  int code = 0;
};

[[noreturn]] void EndProgram();
