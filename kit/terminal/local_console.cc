#include "kit/terminal/local_console.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/terminal/serial_link.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {

enum AnsiState : int16_t { kText = 0, kAfterEscape = 1, kParameters = 2 };

constexpr uint8_t kBlank = ' ';
constexpr int16_t kPlainAttr = 7;
constexpr int kMaxParams = 10;
// Digits are taken only while the number read so far is below this.
constexpr int kDigitLimit = 199;

VideoMemory& Video() { return platform().video; }

int CellOffset(const LocalConsole& console, int row, int column) {
  return console.pageOffset + (row - 1) * console.rowBytes + 2 * (column - 1);
}

int CellOffset(int row, int column) { return CellOffset(run().console, row, column); }

// Only one page of video memory exists; a cell outside it is not written.
bool InVideo(int offset) {
  return offset >= 0 && offset + 1 < static_cast<int>(Video().cells.size());
}

void PutCell(int offset, uint8_t ch, uint8_t attr) {
  if (!InVideo(offset)) return;
  Video().cells[offset] = ch;
  Video().cells[offset + 1] = attr;
}

void CopyCell(int from, int to) {
  if (!InVideo(from) || !InVideo(to)) return;
  Video().cells[to] = Video().cells[from];
  Video().cells[to + 1] = Video().cells[from + 1];
}

// The cells from `offset` on, `count` of them, when all are in video memory; else null.
uint8_t* CellsAt(int offset, int count) {
  if (count <= 0 || !InVideo(offset) || !InVideo(offset + 2 * (count - 1))) return nullptr;
  return Video().cells.data() + offset;
}

// A row of blank cells in the console's colour, as wide as a row can be.
using BlankCells = std::array<uint8_t, 2 * 256>;

BlankCells MakeBlankCells() {
  BlankCells blank;
  const auto attr = static_cast<uint8_t>(run().console.localAttr);
  for (size_t i = 0; i < blank.size(); i += 2) {
    blank[i] = kBlank;
    blank[i + 1] = attr;
  }
  return blank;
}

// Every clear of the screen comes here for each row: the cells are written directly.
void BlankRow(int row, int fromColumn, const BlankCells& blank) {
  const LocalConsole& console = run().console;
  const int offset = CellOffset(console, row, fromColumn);
  const int count = std::min<int>(console.winRight - fromColumn + 1, blank.size() / 2);
  if (uint8_t* cells = CellsAt(offset, count)) {
    std::memcpy(cells, blank.data(), 2 * static_cast<size_t>(count));
    return;
  }
  for (int i = 0; i < count; ++i) PutCell(offset + 2 * i, blank[2 * i], blank[2 * i + 1]);
}

void BlankRow(int row, int fromColumn) { BlankRow(row, fromColumn, MakeBlankCells()); }

// The cursor is shown or hidden, and the CRT controller's cursor follows the cell at
// `offset`: its registers are written through the port start-up chose, which moves nothing
// when the adapter's controller is not there.
void ShowHardwareCursor(int offset) {
  Video().cursorShown = run().console.cursorShown == 1;
  if (Video().cursorShown && run().console.crtcPort == Video().crtcPort)
    Video().cursorCell = static_cast<uint16_t>(offset / 2);
}

// Every cursor movement of the emulator ends here, kept inside the window.
void MoveWithin(int row, int column) {
  run().console.cursorRow =
      static_cast<int16_t>(std::clamp<int>(row, run().console.winTop, run().console.winBottom));
  run().console.cursorCol =
      static_cast<int16_t>(std::clamp<int>(column, run().console.winLeft, run().console.winRight));
  PlaceLocalCursor();
}

// Down one row; past the window's bottom the window scrolls instead.
void NextRow() {
  if (++run().console.cursorRow > run().console.winBottom) {
    run().console.cursorRow = run().console.winBottom;
    LocalScroll();
  }
}

// Characters that TextChar stores as they are, at the cursor.
bool Visible(uint8_t c) {
  switch (c) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27:
      return false;
    default:
      return true;
  }
}

// As many visible characters of `text` from `at` as stay left of the window's last column
// (where the cursor would wrap), stored in one go; how many that was.
size_t StoreVisibleRun(std::string_view text, size_t at) {
  LocalConsole& console = run().console;
  const size_t room =
      console.winRight > console.cursorCol ? console.winRight - console.cursorCol : 0;
  const size_t end = at + std::min(room, text.size() - at);
  size_t next = at;
  while (next < end && Visible(static_cast<uint8_t>(text[next]))) ++next;
  if (next == at) return 0;
  const auto attr = static_cast<uint8_t>(console.localAttr);
  const auto count = static_cast<int>(next - at);
  int offset = console.screenOffset;
  if (uint8_t* cell = CellsAt(offset, count)) {
    for (size_t i = at; i < next; ++i, cell += 2) {
      cell[0] = static_cast<uint8_t>(text[i]);
      cell[1] = attr;
    }
    offset += 2 * count;
  } else {
    for (size_t i = at; i < next; ++i, offset += 2)
      PutCell(offset, static_cast<uint8_t>(text[i]), attr);
  }
  console.screenOffset = static_cast<int16_t>(offset);
  console.cursorCol = static_cast<int16_t>(console.cursorCol + (next - at));
  ShowHardwareCursor(offset);
  return next - at;
}

void StoreVisible(uint8_t c) {
  PutCell(run().console.screenOffset, c, static_cast<uint8_t>(run().console.localAttr));
  run().console.screenOffset = static_cast<int16_t>(run().console.screenOffset + 2);
  if (++run().console.cursorCol > run().console.winRight) {
    run().console.cursorCol = run().console.winLeft;
    NextRow();
    PlaceLocalCursor();
  } else {
    ShowHardwareCursor(run().console.screenOffset);
  }
}

void TextChar(uint8_t c) {
  switch (c) {
    case 12:  // form feed: plain colour, clear window
      run().console.localAttr = kPlainAttr;
      LocalClear();
      break;
    case 27:  // escape: a sequence may follow
      run().console.ansiState = kAfterEscape;
      break;
    case 13:  // carriage return
      MoveWithin(run().console.cursorRow, run().console.winLeft);
      break;
    case 10:  // line feed
      NextRow();
      PlaceLocalCursor();
      break;
    case 8:  // backspace: moves, never erases
      if (run().console.cursorCol > run().console.winLeft)
        MoveWithin(run().console.cursorRow, run().console.cursorCol - 1);
      break;
    case 9:  // tab
      MoveWithin(run().console.cursorRow, run().console.cursorCol / 8 * 8 + 8);
      break;
    case 7:  // bell
      platform().speaker->Tone(3140, 1.25);
      break;
    default:
      StoreVisible(c);
  }
}

void StartParameters() {
  run().console.ansiState = kParameters;
  run().console.params.fill(1);
  run().console.paramCount = 0;
  run().console.paramValue = 0;
  run().console.digitsSeen = 0;
}

void StoreParam() {
  if (run().console.paramCount >= kMaxParams || run().console.digitsSeen == 0) return;
  run().console.params[run().console.paramCount++] = run().console.paramValue;
  run().console.paramValue = 0;
  run().console.digitsSeen = 0;
}

// A stored parameter, where 0 counts as 1.
int ParamOr1(int index) {
  return run().console.params[index] == 0 ? 1 : run().console.params[index];
}

int16_t SwapColours(int16_t attr) {
  return static_cast<int16_t>((attr & 0x88) | (attr & 0x07) << 4 | (attr & 0x70) >> 4);
}

void ApplyRendition(int param) {
  const bool colour = param >= 30 && param <= 47;
  if (colour && run().console.isMono == 1) return;
  int16_t& attr = run().console.localAttr;
  if (param == 0) attr = kPlainAttr;
  if (param == 1) attr = static_cast<int16_t>(attr | 0x08);
  if (param == 5) attr = static_cast<int16_t>(attr | 0x80);
  if (param == 7) attr = SwapColours(attr);
  if (param >= 30 && param <= 37)
    attr = static_cast<int16_t>((attr & ~0x07) | run().console.colorMap[param - 30]);
  if (param >= 40 && param <= 47)
    attr = static_cast<int16_t>((attr & ~0x70) | run().console.colorMap[param - 40] << 4);
}

void SelectRendition() {
  StoreParam();
  if (run().console.paramCount == 0) {
    run().console.params[0] = 0;
    run().console.paramCount = 1;
  }
  for (int i = 0; i < run().console.paramCount; ++i) ApplyRendition(run().console.params[i]);
}

void TakeDigit(uint8_t c) {
  if (run().console.paramValue >= kDigitLimit) {
    run().console.ansiState = kText;
    TextChar(c);
    return;
  }
  run().console.paramValue = static_cast<int16_t>(run().console.paramValue * 10 + (c - '0'));
  run().console.digitsSeen = 1;
}

// The final character of a sequence; the sequence ends with it.
void FinalChar(uint8_t c) {
  run().console.ansiState = kText;
  switch (c) {
    case 'h':  // set mode: accepted, no effect
      break;
    case 'H':  // cursor position
    case 'f':
      StoreParam();
      MoveWithin(ParamOr1(0) + run().console.winTop - 1, ParamOr1(1) + run().console.winLeft - 1);
      break;
    case 'A':  // cursor up
      StoreParam();
      MoveWithin(run().console.cursorRow - ParamOr1(0), run().console.cursorCol);
      break;
    case 'B':  // cursor down
      StoreParam();
      MoveWithin(run().console.cursorRow + ParamOr1(0), run().console.cursorCol);
      break;
    case 'C':  // cursor right
      StoreParam();
      MoveWithin(run().console.cursorRow, run().console.cursorCol + ParamOr1(0));
      break;
    case 'D':  // cursor left
      StoreParam();
      MoveWithin(run().console.cursorRow, run().console.cursorCol - ParamOr1(0));
      break;
    case 's':  // save cursor
      run().console.savedRow = run().console.cursorRow;
      run().console.savedCol = run().console.cursorCol;
      break;
    case 'u':  // restore cursor
      MoveWithin(run().console.savedRow, run().console.savedCol);
      break;
    case 'J':  // erase display, whatever the parameter
      LocalClear();
      break;
    case 'K':  // erase to the end of the line
      BlankRow(run().console.cursorRow, run().console.cursorCol);
      break;
    case 'm':  // graphic rendition
      SelectRendition();
      break;
    case 'n':  // cursor position request
      ReportCursor();
      break;
    default:  // not a sequence of ours: the character is text
      TextChar(c);
  }
}

void ParameterChar(uint8_t c) {
  if (c >= '0' && c <= '9') {
    TakeDigit(c);
  } else if (c == ';') {
    StoreParam();
  } else if (c != '?') {
    FinalChar(c);
  }
}

std::string TwoDigits(int value) {
  value %= 100;
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

int16_t MonochromeAdapter() {
  return (Video().crtcPort & 0xFF) == 0xB4 || Video().videoMode == 7 ? 1 : 0;
}

void InitLocalConsole() {
  run().console.localAttr = kPlainAttr;
  run().console.ansiState = kText;
  run().console.cursorShown = 0;
  run().console.colorMap = {0, 4, 2, 6, 1, 5, 3, 7};
  run().console.isMono = MonochromeAdapter();
  run().console.crtcPort = run().session.forceColorCrtc == 1 ? 0x3D4 : Video().crtcPort;
  SetLocalWindow(-1, 1, 1, 80, 24);
}

void SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const VideoMemory& video = Video();
  run().console.pageOffset =
      static_cast<int16_t>(page == -1 ? video.activePageOffset : page * video.pageSize);
  const int columns = video.columns;
  const int rows = video.lastRow + 1;
  if (left == -1) {
    run().console.winTop = 1;
    run().console.winLeft = 1;
    run().console.winBottom = static_cast<int16_t>(rows);
    run().console.winRight = static_cast<int16_t>(columns);
  } else if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= columns &&
             bottom <= rows) {
    run().console.winTop = top;
    run().console.winLeft = left;
    run().console.winBottom = bottom;
    run().console.winRight = right;
  }
  run().console.rowBytes = static_cast<int16_t>(2 * columns);
  run().console.cursorRow = run().console.savedRow = run().console.winTop;
  run().console.cursorCol = run().console.savedCol = run().console.winLeft;
  PlaceLocalCursor();
}

// Text between sequences is stored a run at a time, with what each character would do.
void LocalEcho(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t stored = run().console.ansiState == kText ? StoreVisibleRun(text, at) : 0;
    if (stored > 0) {
      at += stored;
      continue;
    }
    LocalPutChar(static_cast<uint8_t>(text[at++]));
  }
}

void LocalPutChar(uint8_t c) {
  switch (run().console.ansiState) {
    case kAfterEscape:
      run().console.ansiState = kText;
      if (c == '[')
        StartParameters();
      else
        TextChar(c);  // the escape itself is dropped
      break;
    case kParameters:
      ParameterChar(c);
      break;
    default:
      TextChar(c);
  }
}

void PlaceLocalCursor() {
  run().console.screenOffset =
      static_cast<int16_t>(CellOffset(run().console.cursorRow, run().console.cursorCol));
  ShowHardwareCursor(run().console.screenOffset);
}

void LocalClear() {
  const BlankCells blank = MakeBlankCells();
  for (int row = run().console.winTop; row <= run().console.winBottom; ++row)
    BlankRow(row, run().console.winLeft, blank);
  run().console.cursorRow = run().console.winTop;
  run().console.cursorCol = run().console.winLeft;
  PlaceLocalCursor();
}

void LocalScroll() {
  for (int row = run().console.winTop; row < run().console.winBottom; ++row)
    for (int column = run().console.winLeft; column <= run().console.winRight; ++column)
      CopyCell(CellOffset(row + 1, column), CellOffset(row, column));
  BlankRow(run().console.winBottom, run().console.winLeft);
}

std::string CursorReport() {
  return "\x1b[" + TwoDigits(run().console.cursorRow) + ";" + TwoDigits(run().console.cursorCol) +
         "R";
}

void ReportCursor() { CommSendString(CursorReport()); }
