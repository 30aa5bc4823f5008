#pragma once

#include <cstdint>
#include <string>

// Numbers on screen: bare ("1234", "-56") and signed (" 1234", "-56").
std::string BareNumber(int64_t value);
std::string SignedNumber(int64_t value);

// The number a text begins with, read the way a number is written: leading blanks, an
// optional sign, digits, an optional point with more digits and an optional exponent,
// stopping at the first character that does not fit. Rounded to the nearest whole number,
// a half to the even neighbour. 0 when the line begins with no number; a value beyond the
// 64-bit range comes back as the nearest 64-bit limit.
int64_t ReadNumber(const std::string& text);
