#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "lordsim/lordsim_args.h"

// Carries out a request; the exit code for lordsim. `programDir` is lordsim's own
// directory, where module programs not found at their DOS path are looked for.
int RunLordsim(const LordsimRequest& request, const std::string& programDir, std::ostream& out);

// lordsim's whole run from its arguments (without the program name): --help and --version
// answer on `out` with 0; arguments it does not understand give the usage on `err` and 2.
int LordsimMain(const std::vector<std::string>& args, const std::string& programDir,
                std::ostream& out, std::ostream& err);
