#pragma once

#include <string>

// NODE<node>.DAT, LORD's description of a node's line, in LORD's directory.
std::string NodeFileName(int node);

// A line of it: -1 when it is not a PORT line, else its interrupt line (its last character
// when that is a digit, else 0). The last PORT line counts.
int NodePortInterrupt(const std::string& line);

// The file's text for a node whose PORT line gives `portValue`.
std::string NodeFileText(int node, int portValue);
