#pragma once

#include <string>

// Waits for one key from the caller or the sysop: a character from 32 to 122 as typed, the
// backspace (8), or the empty text for Enter. Carries out the sysop keys and time limits.
void ReadKey(std::string& key);
// Shows the prompt and returns the line typed, with echo and backspace.
void ReadLine(const std::string& prompt, std::string& result);
void DrainModem();
