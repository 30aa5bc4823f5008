#pragma once

#include <ostream>
#include <string>

// What LORD knows about a caller when the caller picks the module.
struct VisitOptions {
  std::string lordDir;  // LORD's directory, a Linux path
  int node = 1;
  int playerNumber = 1;  // the caller's PLAYER.DAT record, from 1
  int minutes = 45;      // time left
  bool ansi = true;      // the caller's terminal takes ANSI
};

// The module's name in 3RDPARTY.DAT.
inline constexpr const char* kModuleName = "Gorsewald";

// One visit as LORD makes it: writes INFO.<node> for the caller (and NODE<node>.DAT when
// missing), runs the module's 3RDPARTY.DAT entry, waits for it and reports on `out` what
// changed in the caller's record and the time left. callerFd -1 is a local session on our
// own terminal; otherwise the caller's connection, handed to the module as a FOSSIL
// session. `programDir` is where module programs not found at their own path are looked
// for. False, with the reason on `out`, when the module could not be run.
bool VisitModule(const VisitOptions& options, int callerFd, const std::string& programDir,
                 std::ostream& out);
