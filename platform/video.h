#pragma once

#include <array>
#include <cstdint>
#include <string>

// The PC's text screen: video memory of 80x25 cells (character byte, attribute byte), the
// BIOS data area values the console reads, and the CRT controller's cursor.
struct VideoMemory {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kPageSize = 4096;

  std::array<uint8_t, kPageSize> cells{};  // the page at B800h (B000h on a monochrome adapter)

  // BIOS data area (segment 0040h).
  uint16_t crtcPort = 0x3D4;      // 0063h; 3B4h on a monochrome adapter
  uint8_t columns = kColumns;     // 004Ah
  uint8_t lastRow = kRows - 1;    // 0084h, rows less one
  uint16_t pageSize = kPageSize;  // 004Ch
  uint16_t activePageOffset = 0;  // 004Eh
  uint8_t videoMode = 3;          // what video service 0Fh answers; 7 for monochrome

  // CRT controller registers 14 and 15, and whether the cursor is shown.
  uint16_t cursorCell = 0;
  bool cursorShown = false;

  // Cell access, rows and columns from 1.
  uint8_t Char(int row, int column) const { return cells[Offset(row, column)]; }
  uint8_t Attr(int row, int column) const { return cells[Offset(row, column) + 1]; }
  void Put(int row, int column, uint8_t ch, uint8_t attr) {
    cells[Offset(row, column)] = ch;
    cells[Offset(row, column) + 1] = attr;
  }
  // Text written straight into one row from `column`, each character in `attr`; what would
  // fall outside the row is left out.
  void PutText(int row, int column, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) {
      int at = column + static_cast<int>(i);
      if (at >= 1 && at <= kColumns) Put(row, at, static_cast<uint8_t>(text[i]), attr);
    }
  }
  static int Offset(int row, int column) { return (row - 1) * kColumns * 2 + (column - 1) * 2; }
};
