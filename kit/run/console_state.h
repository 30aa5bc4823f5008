#pragma once

#include <array>
#include <cstdint>

// The local console's state, the run's: a small ANSI terminal (kit/terminal/local_console.h)
// that renders into video memory inside a text window. Only the emulator moves its cursor,
// and always inside the window.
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
