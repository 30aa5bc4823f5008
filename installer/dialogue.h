#pragma once

#include <string>
#include <vector>

#include "dospath/drive_map.h"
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

// A board whose DOS LORD runs in an emulator: the emulator's drive letters, and where the
// DOS relay that stands in the module's directory as GORSWALD.EXE may be found (the first
// that exists is taken).
struct BoardDrives {
  DriveMap map;
  std::vector<std::string> relaySources;
};

// The whole installation: the questions, the confirmation, the preview, then VORNIK.DAT in
// base_dir (the current directory) and the lines added to LORD's files. On a board (drives
// given) the directories are answered as DOS sees them, on a drive of the map, and the
// relay is put into the module's directory before LORD's files are changed.
InstallResult RunInstaller(Console& console, Screen& screen, const std::string& base_dir,
                           const BoardDrives* drives = nullptr);
