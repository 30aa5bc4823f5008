#pragma once

#include <string>

void ReadDropFile();
void ReadNodeFile();
void UpdateDropFile();

// The number written at the start of a text, the way a number is written (leading blanks,
// sign, digits, decimal point, exponent), up to the first character that does not fit;
// 0 when the text does not start with a number.
double NumberAtStart(const std::string& text);
// Rounded to the nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double value);
