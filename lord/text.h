#pragma once

#include <cstddef>
#include <string>

#include "dospath/dos_path.h"  // UpperCase

// The fixed-width texts of LORD's files and the door are kept blank-padded to their width and used
// with trailing blanks removed.
std::string FixedText(const std::string& text, size_t width);  // cut or blank-pad
std::string TrimRight(const std::string& text);
std::string TrimLeft(const std::string& text);
