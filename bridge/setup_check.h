#pragma once

#include <ostream>
#include <string>

#include "bridge/bridge_options.h"

// gorsbridge --check: first what the --dosbox files tell and warn of, as a run logs it at
// start; then the command tail LORD would run, tried as a visit would be: the bridge's own
// refusals, then the module's check (gorswald --check with the drives, in LORD's directory,
// as the bridge starts the door). Changes nothing. 0 when all is well.
int CheckBoardTail(const BridgeOptions& options, const std::string& door, std::ostream& out);
