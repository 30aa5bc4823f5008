/*
 * Helpers that write DOS paths, install the module through its real installer, create scripts and
 * search PATH.
 */
#include "tests/lordsim/lord_test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

// Letter case is lost: /tmp/Lord becomes C:\TMP\LORD.
std::string DosPath(const std::string& linuxPath) {
  std::string dos = "C:";
  for (char c : linuxPath) dos += c == '/' ? '\\' : static_cast<char>(std::toupper(c));
  return dos;
}

ProgramRun InstallWithGorsinst(const SampleLord& lord) {
  // Five answers, a key, Y to confirm, a key.
  const std::string answers =
      DosPath(lord.lordDir) + "\n" + DosPath(lord.igmDir) + "\nThe Test Lodge\nSam\nSysop\n\nY\n\n";
  return RunProgram({GORSINST_BINARY}, answers, lord.igmDir);
}

void WriteScript(const std::string& path, const std::string& body) {
  // The first line lets the kernel start the file directly, without a shell being named.
  WriteTextFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // An unset PATH gives a null pointer, which is treated as an empty list.
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}
