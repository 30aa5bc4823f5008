#pragma once

#include <string>

#include "tests/support/programs.h"
#include "lordsim/sample_lord.h"

// The DOS form of a Linux path, as a sysop would type it: "C:\TMP\GWABC\LORD".
std::string DosPath(const std::string& linuxPath);

// Installs the module into a sample set-up with the real GORSINST, run from the module's
// directory with its answers piped in; the directories are answered in DOS form.
ProgramRun InstallWithGorsinst(const SampleLord& lord);

// Writes an executable shell script.
void WriteScript(const std::string& path, const std::string& body);

// True when `program` is found on PATH.
bool OnPath(const std::string& program);
