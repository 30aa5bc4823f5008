#pragma once

#include <cstdint>
#include <string>

// Every text the door shows goes to the caller and to the local console.
void ClearScreen();
void MoveCursor(int16_t row, int16_t column);
void WriteColored(int16_t fore, int16_t back, int16_t blink, const std::string& text,
                  int16_t newline);
void WritePiped(const std::string& text, int16_t newline);
void SetColor(int16_t fore, int16_t back, int16_t blink);
std::string AnsiColor(int16_t fore, int16_t back, int16_t blink);
void ConvertBacktickCodes(std::string& text);

// Forgets the blink and background AnsiColor last sent (a new run).
void ResetAnsiColor();
