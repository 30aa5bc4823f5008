#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The local console: a small ANSI terminal that renders into video memory inside a text
// window. Its state is the run's (kit/run/console_state.h).
void InitLocalConsole();
// 1 when the BIOS reports a monochrome adapter: its CRT controller at 3B4h, or mode 7.
int16_t MonochromeAdapter();
void SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom);
void LocalEcho(std::string_view text);
void LocalPutChar(uint8_t c);
void PlaceLocalCursor();
void LocalClear();
void LocalScroll();
void ReportCursor();
// The text ReportCursor sends: ESC "[" row ";" column "R", two digits each.
std::string CursorReport();
