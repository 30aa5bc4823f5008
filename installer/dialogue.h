#pragma once

#include <string>
#include <vector>

#include "installer/console.h"
#include "installer/screen.h"

// The sysop's five answers; the directories upper-cased, the names as typed.
struct Answers {
  std::string lord_dir;
  std::string igm_dir;
  std::string bbs_name;
  std::string first_name;
  std::string last_name;
};

// How a run ends; the program's exit code.
enum InstallResult : int {
  kInstalled = 0,
  kLordDirMissing = 1,  // VORNIK.DAT written, LORD's files untouched
  kFileNotWritten = 2,  // VORNIK.DAT, 3RDPARTY.DAT or LOGNOW.TXT; what was written stays
  kInputEnded = 3,      // at a question, a key or the Y/N; nothing written
};

std::vector<std::string> VornikLines(const Answers& answers);
std::vector<std::string> ThirdPartyLines(const Answers& answers);
std::vector<std::string> LognowLines();

// The whole installation: the questions, the confirmation, the preview, then VORNIK.DAT in
// base_dir (the current directory) and the lines added to LORD's files.
InstallResult RunInstaller(Console& console, Screen& screen, const std::string& base_dir);
