#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The game's ways of reading one key; each waits through ReadKey.
std::string ReadUpperKey();
// Reads until the upper-cased key is one of `allowed`, showing nothing; answers that letter.
char ReadAnswer(std::string_view allowed);
// A numbered screen's key: a digit gives its digit, any other key 0.
int16_t ReadDigitKey();
// "nAiL a KeY to cOnTiNuE" at row 24 and one key into lastKey.
void PauseForKey();
