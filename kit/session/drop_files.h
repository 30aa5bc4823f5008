#pragma once

#include <string>

// The drop files' rules that gorsbridge reads them by as well.
constexpr int kDropPortLine = 9;
constexpr int kDropDriverLine = 12;
// Line 12 of INFO.<node>: the caller is reached through the FOSSIL driver, not directly.
bool NamesFossilDriver(const std::string& line);
// A line of NODE<node>.DAT: -1 when it is not a PORT line, else its interrupt line (its last
// character when that is a digit, else 0). The last PORT line counts.
int NodePortInterrupt(const std::string& line);

void ReadDropFile();
void ReadNodeFile();
void UpdateDropFile();
// Removes the temporary file of a rewrite that an end cut short; nothing when none is.
void RemoveDropFileTemp();
