/*
 * Loads VORNIK.DAT into the session in three ordered steps: the lines are read, their fields moved
 * into the session, and the LORD directory among them tested for PLAYER.DAT. The open handle stays
 * in the session too, until CloseConfig. A file missing at either check leaves notes for the
 * sysop, then ends the run.
 */
#include "kit/files/config.h"

#include <utility>

#include "kit/files/shared_files.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "kit/state/sysop_notes.h"
#include "lord/player_dat.h"

ConfigLines ReadConfigLines(const std::string& configPath) {
  if (FileExists(configPath) != 1) {
    NoteFileProblem("VORNIK.DAT, named by /CP, was looked for at ", configPath);
    FatalExit("Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating...", 0);
  }
  run().session.configFile = OpenShared(configPath, OpenMode::kTextRead);
  ConfigLines lines;
  for (std::string& line : lines) line = ReadTextLine(run().session.configFile);
  return lines;
}

void ApplyConfigLines(const ConfigLines& lines) {
  VornikDat fields = VornikFields(lines);
  run().session.lordDir = std::move(fields.lordDir);
  run().session.igmDir = std::move(fields.igmDir);
  run().session.bbsName = std::move(fields.bbsName);
  run().session.sysopFirstName = std::move(fields.sysopFirstName);
  run().session.sysopLastName = std::move(fields.sysopLastName);
}

void CheckPlayerFileInLordDir() {
  if (FileExists(FileInDirectory(run().session.lordDir, kPlayerDatName)) != 1) {
    const std::string dir = TrimRight(run().session.lordDir);
    // Shows the directory as the session holds it: one cut at kDirWidth characters can name a
    // different place from the one the sysop typed.
    NoteForSysop("LORD's directory from line " + std::to_string(kVornikLordDirLine) +
                 " of VORNIK.DAT reads \"" + dir + "\"" +
                 (DirectoryCut(run().session.lordDir)
                      ? " (cut at " + std::to_string(kDirWidth) +
                            " characters: keep it shorter, through a short link)"
                      : ""));
    NoteFileProblem("PLAYER.DAT was looked for at ",
                    FileInDirectory(run().session.lordDir, kPlayerDatName));
    FatalExit("Invalid configuration file!!!, Terminating...", 0);
  }
}

void ReadConfig(const std::string& configPath) {
  ApplyConfigLines(ReadConfigLines(configPath));
  CheckPlayerFileInLordDir();
  // Set last, so a run ended by either check never gets here.
  run().session.configLoaded = 1;
}

void CloseConfig() {
  if (run().session.configFile < 0) return;
  CloseFile(run().session.configFile);
  // With -1 stored, a second call returns early instead of closing the same handle twice.
  run().session.configFile = -1;
}
