/*
 * Copies a video row's cells, columns counted from 1, into a string.
 */
#include "tests/support/video_rows.h"

std::string RowText(const VideoMemory& video, int row) {
  std::string text;
  for (int c = 1; c <= VideoMemory::kColumns; ++c) text += static_cast<char>(video.Char(row, c));
  return text;
}
