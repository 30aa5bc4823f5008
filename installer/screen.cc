/*
 * Sends each call to the stream as an escape sequence, remembering neither position nor colour.
 */
#include "installer/screen.h"

namespace {

// ANSI numbers colours red-green-blue from bit 0, the PC from blue.
constexpr int kAnsiFromPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string ColorSequence(int color) {
  // Colours 8 to 15 take the bright codes: 12 gives 90 + kAnsiFromPc[4], which is 91, bright red.
  const int base = color >= 8 ? 90 : 30;
  return "\x1b[0;" + std::to_string(base + kAnsiFromPc[color & 7]) + ";40m";
}

void Screen::Clear() { out_ << "\x1b[2J\x1b[1;1H"; }

void Screen::MoveTo(int row, int column) { out_ << "\x1b[" << row << ';' << column << 'H'; }

void Screen::SetColor(int color) { out_ << ColorSequence(color); }

void Screen::Write(const std::string& text) { out_ << text; }

void Screen::NewLine() { out_ << "\r\n"; }

void Screen::ResetColor() { out_ << "\x1b[0m"; }
