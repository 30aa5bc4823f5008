/*
 * Loads the configuration in a fixed order: the lines are read, stored in the session, and the
 * LORD directory among them is tested for PLAYER.DAT. The file's handle is kept in the session,
 * which is how CloseConfig finds it later.
 */
#include "kit/files/config.h"

#include "kit/files/shared_files.h"
#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/run/run_ends.h"
#include "kit/run/sysop_notes.h"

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
  run().session.lordDir = DirectoryField(lines[0]);
  run().session.igmDir = DirectoryField(lines[1]);
  run().session.bbsName = FixedText(lines[2], 30);
  run().session.sysopFirstName = FixedText(lines[3], 15);
  run().session.sysopLastName = FixedText(lines[4], 15);
}

void CheckPlayerFileInLordDir() {
  if (FileExists(TrimRight(run().session.lordDir) + "PLAYER.DAT") != 1) {
    const std::string dir = TrimRight(run().session.lordDir);
    // A stored directory normally ends in a backslash, so one without it, or an empty one, is
    // reported as cut.
    const bool cut = dir.empty() || dir.back() != '\\';
    NoteForSysop("LORD's directory from line 1 of VORNIK.DAT reads \"" + dir + "\"" +
                 (cut ? " (cut at 31 characters: keep it shorter, through a short link)" : ""));
    NoteFileProblem("PLAYER.DAT was looked for at ", dir + "PLAYER.DAT");
    FatalExit("Invalid configuration file!!!, Terminating...", 0);
  }
}

void ReadConfig(const std::string& configPath) {
  ApplyConfigLines(ReadConfigLines(configPath));
  CheckPlayerFileInLordDir();
  // Set last, as a failed check has already ended the run in FatalExit.
  run().session.configLoaded = 1;
}

void CloseConfig() {
  // A negative handle means nothing is open, so calling this before ReadConfig or twice does
  // nothing.
  if (run().session.configFile < 0) return;
  CloseFile(run().session.configFile);
  run().session.configFile = -1;
}
