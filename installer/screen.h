#pragma once

#include <ostream>
#include <string>

// The installer's console output: ANSI sequences for a PC text screen, written to a stream.
class Screen {
 public:
  explicit Screen(std::ostream& out) : out_(out) {}

  void Clear();
  // Rows and columns count from 1.
  void MoveTo(int row, int column);
  // A PC text colour 0-15 on black.
  void SetColor(int color);
  void Write(const std::string& text);
  void NewLine();
  // Leaves the terminal's colours as they were before the run.
  void ResetColor();

 private:
  std::ostream& out_;
};

// The select-graphic-rendition sequence for a PC text colour 0-15 on black.
std::string ColorSequence(int color);
