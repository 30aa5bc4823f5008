#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dospath/drive_map.h"

// What a DOSBox configuration file tells gorsbridge about a board: the drive letters its
// [autoexec] mounts, and the serial line the DOS relay reaches the host on.
struct DosBoxBoard {
  std::string file;
  DriveMap drives;
  int bridgeCom = 2;          // the relay's COM port: GORSLINK in [autoexec], else 2
  std::string bridgeComFrom;  // "GORSLINK" or "the default"
  // DOSBox's nullmodem line for the bridge: it listens (no server:) and gorsbridge dials
  // it, or it dials (server:HOST) and gorsbridge listens.
  bool dosboxDials = false;
  std::string host;  // dialling: the address gorsbridge listens on; else the one it dials
  int port = 23;     // DOSBox's own default
  bool usesDtr = false;
  int txDelayMs = 12;  // DOSBox's default
  // Things that work but cost the board: each one line, for the log.
  std::vector<std::string> warnings;
};

// Reads a configuration's text. Nothing, with every problem named by file and line in
// *error, when it mounts no directory, mounts one it cannot say, or has no nullmodem line
// for the bridge.
std::optional<DosBoxBoard> ReadDosBoxConfig(const std::string& file, const std::string& text,
                                            std::string* error);
