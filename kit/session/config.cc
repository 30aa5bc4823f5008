/*
 * Reads the configuration file's five lines, in their fixed order, into padded session fields and
 * sets configLoaded only after PLAYER.DAT was found. FatalExit does not return, so the code behind
 * each check can rely on it.
 */
#include "kit/session/config.h"

#include "kit/session/door_session.h"
#include "kit/session/shared_files.h"
#include "kit/session/shutdown.h"

namespace {
constexpr size_t kDirWidth = 31;
}

std::string ApplyDirectoryRule(const std::string& field) {
  std::string trimmed = TrimRight(field);
  // "c:\lord\" comes back as it is, lower case included, while " c:\lord" becomes "C:\LORD\"
  // padded to 31 characters.
  if (!trimmed.empty() && trimmed.back() == '\\') return field;
  return FixedText(UpperCase(TrimLeft(trimmed)) + "\\", kDirWidth);
}

void ReadConfig(const std::string& configPath) {
  if (FileExists(configPath) != 1) {
    FatalExit("Configfile NOT FOUND or INVALID CommandLine Parameter!!!, Terminating...", 0);
  }
  session.configFile = OpenShared(configPath, OpenMode::kTextRead);
  session.lordDir = ApplyDirectoryRule(FixedText(ReadTextLine(session.configFile), kDirWidth));
  session.igmDir = ApplyDirectoryRule(FixedText(ReadTextLine(session.configFile), kDirWidth));
  session.bbsName = FixedText(ReadTextLine(session.configFile), 30);
  session.sysopFirstName = FixedText(ReadTextLine(session.configFile), 15);
  session.sysopLastName = FixedText(ReadTextLine(session.configFile), 15);
  if (FileExists(TrimRight(session.lordDir) + "PLAYER.DAT") != 1) {
    FatalExit("Invalid configuration file!!!, Terminating...", 0);
  }
  session.configLoaded = 1;
}

void CloseConfig() {
  if (session.configFile < 0) return;
  CloseFile(session.configFile);
  // Back at -1, the handle makes a second CloseConfig do nothing.
  session.configFile = -1;
}
