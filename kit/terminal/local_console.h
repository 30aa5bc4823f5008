#pragma once

#include <array>
#include <cstdint>
#include <string>

// The local console's state: a small ANSI terminal that renders into video memory inside a
// text window. Only the emulator moves its cursor, and always inside the window.
struct LocalConsole {
  int16_t cursorRow = 0;
  int16_t cursorCol = 0;
  int16_t localAttr = 7;
  int16_t screenOffset = 0;
  int16_t rowBytes = 160;
  int16_t pageOffset = 0;
  int16_t isMono = 0;
  uint16_t crtcPort = 0x3D4;
  int16_t cursorShown = 0;
  int16_t winTop = 1;
  int16_t winLeft = 1;
  int16_t winBottom = 25;
  int16_t winRight = 80;
  int16_t savedRow = 1;
  int16_t savedCol = 1;
  int16_t ansiState = 0;
  std::array<int16_t, 10> params{};
  int16_t paramCount = 0;
  int16_t paramValue = 0;
  int16_t digitsSeen = 0;
  std::array<int16_t, 8> colorMap{};
};

void InitLocalConsole();
// 1 when the BIOS reports a monochrome adapter: its CRT controller at 3B4h, or mode 7.
int16_t MonochromeAdapter();
void SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom);
void LocalEcho(const std::string& text);
void LocalPutChar(uint8_t c);
void PlaceLocalCursor();
void LocalClear();
void LocalScroll();
void ReportCursor();
// The text ReportCursor sends: ESC "[" row ";" column "R", two digits each.
std::string CursorReport();
