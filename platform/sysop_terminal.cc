#include "platform/sysop_terminal.h"

#include <iconv.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <utility>

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

// Long enough for a function key's sequence to arrive whole, short enough not to be felt.
constexpr int kEscapeDelayMs = 100;

// One iconv conversion, closed when done.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (Usable()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts `in` into `out`; false when the text has no form in the target set.
  bool Convert(const void* in, size_t inBytes, void* out, size_t outBytes) {
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    char* outPtr = static_cast<char*>(out);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return iconv(cd_, &inPtr, &inBytes, &outPtr, &outBytes) != static_cast<size_t>(-1) &&
           inBytes == 0;
  }

 private:
  iconv_t cd_;
};

// Control characters have no glyph on this terminal; they show as blanks.
wchar_t Printable(wchar_t wc) { return wc < 0x20 || (wc >= 0x7F && wc < 0xA0) ? L' ' : wc; }

// The CP437 byte of a typed character, or empty when CP437 has none.
std::string ToCp437(wchar_t wc) {
  Converter converter("CP437", "WCHAR_T");
  char byte = 0;
  if (!converter.Usable() || !converter.Convert(&wc, sizeof wc, &byte, 1)) return {};
  return std::string(1, byte);
}

std::string Extended(int scanCode) { return std::string(1, '\0') + static_cast<char>(scanCode); }

std::string FunctionKey(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return Extended(kF1ScanCode + key - KEY_F(1));
  switch (key) {
    case KEY_UP:
      return Extended(72);
    case KEY_DOWN:
      return Extended(80);
    case KEY_LEFT:
      return Extended(75);
    case KEY_RIGHT:
      return Extended(77);
    case KEY_HOME:
      return Extended(71);
    case KEY_END:
      return Extended(79);
    case KEY_PPAGE:
      return Extended(73);
    case KEY_NPAGE:
      return Extended(81);
    case KEY_IC:
      return Extended(82);
    case KEY_DC:
      return Extended(83);
    case KEY_ENTER:
      return "\r";
    case KEY_BACKSPACE:
      return "\b";
    default:
      return {};  // a key the PC keyboard does not have
  }
}

std::string CharacterKey(wint_t key) {
  if (key == L'\n' || key == L'\r') return "\r";
  if (key == 127) return "\b";
  if (key == 0) return {};  // would read as half an extended key
  if (key < 128) return std::string(1, static_cast<char>(key));
  return ToCp437(static_cast<wchar_t>(key));
}

// PC colour numbers (blue 1, green 2, red 4) in curses' numbering.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kPairsNeeded = 64;

// One pair per foreground and background; light grey on black, the usual cell, falls on
// pair 0, which is the terminal's own white on black.
short PairOf(int fore, int back) { return static_cast<short>(back * 8 + (fore ^ 7)); }

bool HavePairs() { return has_colors() && COLOR_PAIRS >= kPairsNeeded; }

void SetUpColours() {
  if (!has_colors()) return;
  start_color();
  if (!HavePairs()) return;
  for (int back = 0; back < 8; ++back)
    for (int fore = 0; fore < 8; ++fore)
      if (PairOf(fore, back) != 0)
        init_pair(PairOf(fore, back), kCursesColour[fore], kCursesColour[back]);
}

bool Visible(int row, int column) { return row <= LINES && column <= COLS; }

}  // namespace

SysopTerminal::SysopTerminal() = default;

// Built when first attached: a session without a sysop terminal loads no conversion.
void SysopTerminal::BuildGlyphs() {
  if (glyphsBuilt_) return;
  glyphsBuilt_ = true;
  Converter converter("WCHAR_T", "CP437");
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = L' ';
    if (!converter.Usable() || !converter.Convert(&in, 1, &out, sizeof out))
      out = byte >= 0x20 && byte < 0x7F ? byte : L' ';  // CP437 agrees with ASCII there
    glyphs_[byte] = Printable(out);
  }
}

SysopTerminal::~SysopTerminal() { Detach(); }

bool SysopTerminal::Usable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool SysopTerminal::Attach() {
  if (Attached()) return true;
  BuildGlyphs();
  std::setlocale(LC_CTYPE, "");  // wide characters go out in the terminal's encoding
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return false;
  // Ctrl-C and Ctrl-Z are keys, never a way to drop the caller unsaved: a local session
  // takes Ctrl-C for a hang-up, the player saved.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  SetUpColours();
  DrawAll();
  return true;
}

void SysopTerminal::Detach() {
  if (!Attached()) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  pendingKey_.clear();
}

void SysopTerminal::Present(const VideoMemory& video) {
  if (!Attached()) return;
  for (int row = 1; row <= VideoMemory::kRows; ++row)
    for (int column = 1; column <= VideoMemory::kColumns; ++column) {
      const int offset = VideoMemory::Offset(row, column);
      if (video.cells[offset] == shown_.cells[offset] &&
          video.cells[offset + 1] == shown_.cells[offset + 1])
        continue;
      shown_.Put(row, column, video.Char(row, column), video.Attr(row, column));
      DrawCell(row, column);
    }
  shown_.cursorCell = video.cursorCell;
  shown_.cursorShown = video.cursorShown;
  PlaceCursor();
  refresh();
}

void SysopTerminal::DrawCell(int row, int column) const {
  if (!Visible(row, column) || OnLastLine(row)) return;
  const uint8_t attr = shown_.Attr(row, column);
  const wchar_t text[2] = {glyphs_[shown_.Char(row, column)], L'\0'};
  const attr_t look = (attr & 0x08 ? A_BOLD : A_NORMAL) | (attr & 0x80 ? A_BLINK : A_NORMAL);
  const short pair = HavePairs() ? PairOf(attr & 0x07, (attr >> 4) & 0x07) : 0;
  cchar_t cell;
  setcchar(&cell, text, look, pair, nullptr);
  mvadd_wch(row - 1, column - 1, &cell);  // the bottom right cell draws but reports ERR
}

void SysopTerminal::DrawAll() {
  erase();
  for (int row = 1; row <= VideoMemory::kRows; ++row)
    for (int column = 1; column <= VideoMemory::kColumns; ++column) DrawCell(row, column);
  DrawLastLine();
  PlaceCursor();
  clearok(stdscr, TRUE);  // repaint the whole terminal, not just what curses thinks changed
  refresh();
}

void SysopTerminal::ShowLastLine(const std::string& text) {
  lastLine_ = text;
  if (Attached()) DrawAll();
}

bool SysopTerminal::OnLastLine(int row) const { return !lastLine_.empty() && row == LINES; }

void SysopTerminal::DrawLastLine() const {
  if (lastLine_.empty()) return;
  std::string line = lastLine_.substr(0, static_cast<size_t>(COLS));
  line.resize(static_cast<size_t>(COLS), ' ');
  attrset(A_REVERSE);
  mvaddnstr(LINES - 1, 0, line.c_str(), COLS);  // the bottom right cell draws but reports ERR
  attrset(A_NORMAL);
}

void SysopTerminal::PlaceCursor() const {
  const int row = shown_.cursorCell / VideoMemory::kColumns + 1;
  const int column = shown_.cursorCell % VideoMemory::kColumns + 1;
  if (shown_.cursorShown && row <= VideoMemory::kRows && Visible(row, column) && !OnLastLine(row)) {
    move(row - 1, column - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
}

std::string SysopTerminal::ReadKey() {
  wint_t key = 0;
  int status = ERR;
  while ((status = get_wch(&key)) != ERR) {
    if (status == KEY_CODE_YES && key == KEY_RESIZE) {
      DrawAll();
      continue;
    }
    std::string text =
        status == KEY_CODE_YES ? FunctionKey(static_cast<int>(key)) : CharacterKey(key);
    if (!text.empty()) return text;
  }
  return {};
}

bool SysopTerminal::KeyWaiting() {
  if (Attached() && pendingKey_.empty()) pendingKey_ = ReadKey();
  return !pendingKey_.empty();
}

std::string SysopTerminal::TakeKey() {
  KeyWaiting();
  return std::exchange(pendingKey_, {});
}

int SysopTerminal::WaitFd() const { return Attached() ? STDIN_FILENO : -1; }

void SysopTerminal::Tone(int, double) {
  if (Attached()) beep();
}
