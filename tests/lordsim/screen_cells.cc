/*
 * Turns a tmux capture and a PC's video memory into the same kind of grid, so that the two can be
 * compared cell by cell. On the capture's side, escape sequences change a pen, and the pen's state
 * is stamped on each glyph that follows. On the video side, the attribute byte is split into its
 * bits and the character converted to UTF-8. Both sides end in PC colour numbers, without which
 * equal screens would differ.
 */
#include "tests/lordsim/screen_cells.h"

#include <iconv.h>

#include <sstream>

namespace {

constexpr int kColumns = VideoMemory::kColumns;
// ANSI has red as 1 and blue as 4, the PC the reverse, so index 1 gives 4 and index 4 gives 1.
constexpr int kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI colour number to PC colour

// The pen of a capture: ANSI colour numbers, -1 for the terminal's default.
struct Pen {
  int fore = -1;
  int back = -1;
  bool bold = false;
  bool blink = false;
  bool brightFore = false;
};

// Parameters take effect in order: 0;1;31 clears the pen, then sets bold and colour 1, which
// CellOf turns into 4 | 8 = 12.
void ApplySgr(const std::vector<int>& params, Pen& pen) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) pen = Pen{};
    if (p == 1) pen.bold = true;
    if (p == 22) pen.bold = false;
    if (p == 5) pen.blink = true;
    if (p == 25) pen.blink = false;
    if (p >= 30 && p <= 37) pen.fore = p - 30, pen.brightFore = false;
    if (p == 39) pen.fore = -1, pen.brightFore = false;
    if (p >= 40 && p <= 47) pen.back = p - 40;
    if (p == 49) pen.back = -1;
    if (p >= 90 && p <= 97) pen.fore = p - 90, pen.brightFore = true;
    if (p >= 100 && p <= 107) pen.back = p - 100;
    // Extended colours are skipped, not applied: 38;5;n passes over two more values and 38;2;r;g;b
    // over four, so that none of them is taken for a code of its own.
    if ((p == 38 || p == 48) && i + 1 < params.size()) i += params[i + 1] == 5 ? 2 : 4;
  }
}

ScreenCell CellOf(const std::string& glyph, const Pen& pen) {
  ScreenCell cell;
  cell.glyph = glyph;
  cell.fore = (pen.fore < 0 ? 7 : kPcColor[pen.fore]) | (pen.bold || pen.brightFore ? 8 : 0);
  cell.back = pen.back < 0 ? 0 : kPcColor[pen.back];
  cell.blink = pen.blink;
  return cell;
}

// Length of the UTF-8 sequence that starts with `lead`.
size_t GlyphLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::vector<ScreenCell> PaneRow(const std::string& line, Pen& pen) {
  std::vector<ScreenCell> row;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t end = line.find('m', i);
      std::vector<int> params;
      std::istringstream numbers(line.substr(i + 2, end - i - 2));
      for (std::string number; std::getline(numbers, number, ';');)
        params.push_back(number.empty() ? 0 : std::stoi(number));
      if (params.empty()) params.push_back(0);
      ApplySgr(params, pen);
      i = end + 1;
      continue;
    }
    size_t length = GlyphLength(static_cast<unsigned char>(line[i]));
    row.push_back(CellOf(line.substr(i, length), pen));
    i += length;
  }
  // The padding takes a fresh pen, so a background still set at the line's end does not spread
  // over it. A row longer than 80 cells is cut.
  row.resize(kColumns, CellOf(" ", Pen{}));
  return row;
}

std::string Cp437Glyph(uint8_t c) {
  static iconv_t converter = iconv_open("UTF-8", "CP437");
  char in[1] = {static_cast<char>(c)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
  return std::string(out, sizeof out - outLeft);
}

std::string Describe(const ScreenCell& cell) {
  return "'" + cell.glyph + "' fore " + std::to_string(cell.fore) + " back " +
         std::to_string(cell.back) + (cell.blink ? " blink" : "");
}

bool Alike(const ScreenCell& a, const ScreenCell& b) {
  if (a.glyph != b.glyph || a.back != b.back) return false;
  return a.glyph == " " || (a.fore == b.fore && a.blink == b.blink);
}

}  // namespace

ScreenRows PaneCells(const std::string& captured, int rows) {
  ScreenRows cells;
  std::istringstream lines(captured);
  // One pen serves the whole capture: a colour still set at the end of a line carries on into the
  // next.
  Pen pen;
  for (std::string line; static_cast<int>(cells.size()) < rows && std::getline(lines, line);)
    cells.push_back(PaneRow(line, pen));
  cells.resize(static_cast<size_t>(rows), std::vector<ScreenCell>(kColumns));
  return cells;
}

ScreenRows VideoCells(const VideoMemory& video, int rows) {
  ScreenRows cells;
  for (int r = 1; r <= rows; ++r) {
    std::vector<ScreenCell> row;
    for (int c = 1; c <= kColumns; ++c) {
      // Bit 7 is blink, bits 4-6 the background, bits 0-3 the foreground: 0x9F is a blinking 15 on
      // 1.
      const uint8_t attr = video.Attr(r, c);
      row.push_back(
          {Cp437Glyph(video.Char(r, c)), attr & 0x0F, (attr >> 4) & 7, (attr & 0x80) != 0});
    }
    cells.push_back(row);
  }
  return cells;
}

bool SameLook(const ScreenRows& a, const ScreenRows& b, std::string* difference) {
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) {
    for (size_t c = 0; c < a[r].size() && c < b[r].size(); ++c) {
      if (Alike(a[r][c], b[r][c])) continue;
      *difference = "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": " +
                    Describe(a[r][c]) + " against " + Describe(b[r][c]);
      return false;
    }
  }
  if (a.size() == b.size()) return true;
  *difference = "different numbers of rows";
  return false;
}
