#pragma once

#include <string>
#include <vector>

#include "platform/video.h"

// One character cell as a PC shows it: the glyph in UTF-8 and the PC colours.
struct ScreenCell {
  std::string glyph = " ";
  int fore = 7;  // 0-15
  int back = 0;  // 0-7
  bool blink = false;
  bool operator==(const ScreenCell&) const = default;
};

using ScreenRows = std::vector<std::vector<ScreenCell>>;

// A tmux pane captured with its colours (capture-pane -p -e), `rows` rows of 80 cells. ANSI
// colours become PC colours, bold the bright bit; the terminal's default colours count as
// grey on black, as on a PC. Cells missing at a line's end are blanks.
ScreenRows PaneCells(const std::string& captured, int rows);

// Rows 1 to `rows` of video memory, its CP437 characters as their Unicode glyphs.
ScreenRows VideoCells(const VideoMemory& video, int rows);

// Whether two screens look the same: the same glyphs, the same background everywhere and
// the same foreground and blink wherever a glyph is not blank. Else `difference` says where.
bool SameLook(const ScreenRows& a, const ScreenRows& b, std::string* difference);
