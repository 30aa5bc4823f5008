#include "kit/terminal/local_console.h"

#include <algorithm>
#include <array>

#include "kit/session/door_session.h"
#include "kit/terminal/serial_link.h"
#include "platform/platform.h"
#include "platform/speaker.h"

LocalConsole console;

namespace {

enum AnsiState : int16_t { kText = 0, kAfterEscape = 1, kParameters = 2 };

constexpr uint8_t kBlank = ' ';
constexpr int16_t kPlainAttr = 7;
constexpr int kMaxParams = 10;
// Digits are taken only while the number read so far is below this.
constexpr int kDigitLimit = 199;

VideoMemory& Video() { return platform().video; }

int CellOffset(int row, int column) {
  return console.pageOffset + (row - 1) * console.rowBytes + 2 * (column - 1);
}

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

// Every clear of the screen comes here for each row: the cells are written directly.
void BlankRow(int row, int fromColumn) {
  std::array<uint8_t, VideoMemory::kPageSize>& cells = Video().cells;
  const auto attr = static_cast<uint8_t>(console.localAttr);
  for (int column = fromColumn; column <= console.winRight; ++column) {
    const int offset = CellOffset(row, column);
    if (!InVideo(offset)) continue;
    cells[offset] = kBlank;
    cells[offset + 1] = attr;
  }
}

// The CRT controller's cursor follows the cell at `offset`, or is hidden.
void ShowHardwareCursor(int offset) {
  Video().cursorShown = console.cursorShown == 1;
  if (Video().cursorShown) Video().cursorCell = static_cast<uint16_t>(offset / 2);
}

// Every cursor movement of the emulator ends here, kept inside the window.
void MoveWithin(int row, int column) {
  session.cursorRow = static_cast<int16_t>(std::clamp<int>(row, console.winTop, console.winBottom));
  session.cursorCol =
      static_cast<int16_t>(std::clamp<int>(column, console.winLeft, console.winRight));
  PlaceLocalCursor();
}

// Down one row; past the window's bottom the window scrolls instead.
void NextRow() {
  if (++session.cursorRow > console.winBottom) {
    session.cursorRow = console.winBottom;
    LocalScroll();
  }
}

void StoreVisible(uint8_t c) {
  PutCell(console.screenOffset, c, static_cast<uint8_t>(console.localAttr));
  console.screenOffset = static_cast<int16_t>(console.screenOffset + 2);
  if (++session.cursorCol > console.winRight) {
    session.cursorCol = console.winLeft;
    NextRow();
    PlaceLocalCursor();
  } else {
    ShowHardwareCursor(console.screenOffset);
  }
}

void TextChar(uint8_t c) {
  switch (c) {
    case 12:  // form feed: plain colour, clear window
      console.localAttr = kPlainAttr;
      LocalClear();
      break;
    case 27:  // escape: a sequence may follow
      console.ansiState = kAfterEscape;
      break;
    case 13:  // carriage return
      MoveWithin(session.cursorRow, console.winLeft);
      break;
    case 10:  // line feed
      NextRow();
      PlaceLocalCursor();
      break;
    case 8:  // backspace: moves, never erases
      if (session.cursorCol > console.winLeft) MoveWithin(session.cursorRow, session.cursorCol - 1);
      break;
    case 9:  // tab
      MoveWithin(session.cursorRow, session.cursorCol / 8 * 8 + 8);
      break;
    case 7:  // bell
      platform().speaker->Tone(3140, 1.25);
      break;
    default:
      StoreVisible(c);
  }
}

void StartParameters() {
  console.ansiState = kParameters;
  console.params.fill(1);
  console.paramCount = 0;
  console.paramValue = 0;
  console.digitsSeen = 0;
}

void StoreParam() {
  if (console.paramCount >= kMaxParams || console.digitsSeen == 0) return;
  console.params[console.paramCount++] = console.paramValue;
  console.paramValue = 0;
  console.digitsSeen = 0;
}

// A stored parameter, where 0 counts as 1.
int ParamOr1(int index) { return console.params[index] == 0 ? 1 : console.params[index]; }

int16_t SwapColours(int16_t attr) {
  return static_cast<int16_t>((attr & 0x88) | (attr & 0x07) << 4 | (attr & 0x70) >> 4);
}

void ApplyRendition(int param) {
  const bool colour = param >= 30 && param <= 47;
  if (colour && console.isMono == 1) return;
  int16_t& attr = console.localAttr;
  if (param == 0) attr = kPlainAttr;
  if (param == 1) attr = static_cast<int16_t>(attr | 0x08);
  if (param == 5) attr = static_cast<int16_t>(attr | 0x80);
  if (param == 7) attr = SwapColours(attr);
  if (param >= 30 && param <= 37)
    attr = static_cast<int16_t>((attr & ~0x07) | console.colorMap[param - 30]);
  if (param >= 40 && param <= 47)
    attr = static_cast<int16_t>((attr & ~0x70) | console.colorMap[param - 40] << 4);
}

void SelectRendition() {
  StoreParam();
  if (console.paramCount == 0) {
    console.params[0] = 0;
    console.paramCount = 1;
  }
  for (int i = 0; i < console.paramCount; ++i) ApplyRendition(console.params[i]);
}

void TakeDigit(uint8_t c) {
  if (console.paramValue >= kDigitLimit) {
    console.ansiState = kText;
    TextChar(c);
    return;
  }
  console.paramValue = static_cast<int16_t>(console.paramValue * 10 + (c - '0'));
  console.digitsSeen = 1;
}

// The final character of a sequence; the sequence ends with it.
void FinalChar(uint8_t c) {
  console.ansiState = kText;
  switch (c) {
    case 'h':  // set mode: accepted, no effect
      break;
    case 'H':  // cursor position
    case 'f':
      StoreParam();
      MoveWithin(ParamOr1(0) + console.winTop - 1, ParamOr1(1) + console.winLeft - 1);
      break;
    case 'A':  // cursor up
      StoreParam();
      MoveWithin(session.cursorRow - ParamOr1(0), session.cursorCol);
      break;
    case 'B':  // cursor down
      StoreParam();
      MoveWithin(session.cursorRow + ParamOr1(0), session.cursorCol);
      break;
    case 'C':  // cursor right
      StoreParam();
      MoveWithin(session.cursorRow, session.cursorCol + ParamOr1(0));
      break;
    case 'D':  // cursor left
      StoreParam();
      MoveWithin(session.cursorRow, session.cursorCol - ParamOr1(0));
      break;
    case 's':  // save cursor
      console.savedRow = session.cursorRow;
      console.savedCol = session.cursorCol;
      break;
    case 'u':  // restore cursor
      MoveWithin(console.savedRow, console.savedCol);
      break;
    case 'J':  // erase display, whatever the parameter
      LocalClear();
      break;
    case 'K':  // erase to the end of the line
      BlankRow(session.cursorRow, session.cursorCol);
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

uint16_t VideoSegment(int16_t& isMono) {
  uint16_t segment = 0xB800;
  if ((Video().crtcPort & 0xFF) == 0xB4 || Video().videoMode == 7) {
    segment = 0xB000;
    isMono = 1;
  }
  return segment;
}

void InitLocalConsole() {
  console.localAttr = kPlainAttr;
  console.ansiState = kText;
  console.cursorShown = 0;
  console.colorMap = {0, 4, 2, 6, 1, 5, 3, 7};
  console.videoSegment = VideoSegment(console.isMono);
  console.crtcPort = session.forceColorCrtc == 1 ? 0x3D4 : Video().crtcPort;
  SetLocalWindow(-1, 1, 1, 80, 24);
}

void SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const VideoMemory& video = Video();
  console.pageOffset =
      static_cast<int16_t>(page == -1 ? video.activePageOffset : page * video.pageSize);
  const int columns = video.columns;
  const int rows = video.lastRow + 1;
  if (left == -1) {
    console.winTop = 1;
    console.winLeft = 1;
    console.winBottom = static_cast<int16_t>(rows);
    console.winRight = static_cast<int16_t>(columns);
  } else if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= columns &&
             bottom <= rows) {
    console.winTop = top;
    console.winLeft = left;
    console.winBottom = bottom;
    console.winRight = right;
  }
  console.rowBytes = static_cast<int16_t>(2 * columns);
  session.cursorRow = console.savedRow = console.winTop;
  session.cursorCol = console.savedCol = console.winLeft;
  PlaceLocalCursor();
}

void LocalEcho(const std::string& text) {
  for (char c : text) LocalPutChar(static_cast<uint8_t>(c));
}

void LocalPutChar(uint8_t c) {
  switch (console.ansiState) {
    case kAfterEscape:
      console.ansiState = kText;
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
  console.screenOffset = static_cast<int16_t>(CellOffset(session.cursorRow, session.cursorCol));
  ShowHardwareCursor(console.screenOffset);
}

void LocalClear() {
  for (int row = console.winTop; row <= console.winBottom; ++row) BlankRow(row, console.winLeft);
  session.cursorRow = console.winTop;
  session.cursorCol = console.winLeft;
  PlaceLocalCursor();
}

void LocalScroll() {
  for (int row = console.winTop; row < console.winBottom; ++row)
    for (int column = console.winLeft; column <= console.winRight; ++column)
      CopyCell(CellOffset(row + 1, column), CellOffset(row, column));
  BlankRow(console.winBottom, console.winLeft);
}

std::string CursorReport() {
  return "\x1b[" + TwoDigits(session.cursorRow) + ";" + TwoDigits(session.cursorCol) + "R";
}

void ReportCursor() { CommSendString(CursorReport()); }
