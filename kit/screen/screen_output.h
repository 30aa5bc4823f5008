#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Every text the door shows goes to the caller and to the local console.
void ClearScreen();
void MoveCursor(int16_t row, int16_t column);
void WriteColored(int16_t fore, int16_t back, int16_t blink, std::string_view text,
                  int16_t newline);
void WritePiped(std::string_view text, int16_t newline);
void SetColor(int16_t fore, int16_t back, int16_t blink);
std::string AnsiColor(int16_t fore, int16_t back, int16_t blink);
void ConvertBacktickCodes(std::string& text);
// A text for the local console alone; what the console answers still goes to the caller, and
// its bell sounds.
void EchoLocally(std::string_view text);

// Start-up's scrolling region (rows 1 to 24) and origin mode on the caller's terminal.
void SetCallerScrollRegion();
// Undoes on the caller's terminal what the door set there: the scrolling region and
// origin mode, and the colour; each only when it was set. Then puts the cursor on the row
// below the last text. Once only: the session's last text is then sent.
void RestoreCallerTerminal();
