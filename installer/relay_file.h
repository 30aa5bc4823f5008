#pragma once

#include <string>
#include <vector>

// The first of the places that holds a regular file; empty when none does.
std::string FirstExistingFile(const std::vector<std::string>& places);

// Puts a copy of `source` at `target`, through a temporary file beside it renamed over
// `target` once it is on disk, so a DOS program never finds half a relay there. Answers 0
// or the errno of the step that failed (`target` then as it was).
int PutFileCopy(const std::string& source, const std::string& target);
