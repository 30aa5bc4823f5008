#include "kit/screen/local_console.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "kit/state/door_run.h"
#include "platform/platform.h"

namespace {

enum AnsiState : int16_t { kText = 0, kAfterEscape = 1, kParameters = 2 };

constexpr uint8_t kBlank = ' ';
constexpr int16_t kPlainAttr = 7;
constexpr int kMaxParams = 10;
// Digits are taken only while the number read so far is below this.
constexpr int kDigitLimit = 199;

VideoMemory& Video() { return platform().video; }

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

int16_t SwapColours(int16_t attr) {
  return static_cast<int16_t>((attr & 0x88) | (attr & 0x07) << 4 | (attr & 0x70) >> 4);
}

// 1 when the BIOS reports a monochrome adapter: its CRT controller at 3B4h, or mode 7.
int16_t MonochromeAdapter() {
  return (Video().crtcPort & 0xFF) == 0xB4 || Video().videoMode == 7 ? 1 : 0;
}

std::string TwoDigits(int value) {
  value %= 100;
  return {static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

LocalConsole& console() {
  std::unique_ptr<RunPart>& part = run().console;
  if (part == nullptr) part = std::make_unique<LocalConsole>();
  // Only the console puts a part there.
  return static_cast<LocalConsole&>(*part);
}

std::string CursorReport(int row, int column) {
  return "\x1b[" + TwoDigits(row) + ";" + TwoDigits(column) + "R";
}

int LocalConsole::CellOffset(int row, int column) const {
  return state_.pageOffset + (row - 1) * state_.rowBytes + 2 * (column - 1);
}

LocalConsole::BlankCells LocalConsole::MakeBlankCells() const {
  BlankCells blank;
  const auto attr = static_cast<uint8_t>(state_.localAttr);
  for (size_t i = 0; i < blank.size(); i += 2) {
    blank[i] = kBlank;
    blank[i + 1] = attr;
  }
  return blank;
}

// Every clear of the screen comes here for each row: the cells are written directly.
void LocalConsole::BlankRow(int row, int fromColumn, const BlankCells& blank) {
  const int offset = CellOffset(row, fromColumn);
  const int count = std::min<int>(state_.winRight - fromColumn + 1, blank.size() / 2);
  if (uint8_t* cells = CellsAt(offset, count)) {
    std::memcpy(cells, blank.data(), 2 * static_cast<size_t>(count));
    return;
  }
  for (int i = 0; i < count; ++i) PutCell(offset + 2 * i, blank[2 * i], blank[2 * i + 1]);
}

// The cursor is shown or hidden, and the CRT controller's cursor follows the cell at
// `offset`: its registers are written through the port start-up chose, which moves nothing
// when the adapter's controller is not there.
void LocalConsole::ShowHardwareCursor(int offset) {
  Video().cursorShown = state_.cursorShown == 1;
  if (Video().cursorShown && state_.crtcPort == Video().crtcPort)
    Video().cursorCell = static_cast<uint16_t>(offset / 2);
}

// Every cursor movement of the emulator ends here, kept inside the window.
void LocalConsole::MoveWithin(int row, int column) {
  state_.cursorRow = static_cast<int16_t>(std::clamp<int>(row, state_.winTop, state_.winBottom));
  state_.cursorCol = static_cast<int16_t>(std::clamp<int>(column, state_.winLeft, state_.winRight));
  PlaceLocalCursor();
}

// Down one row; past the window's bottom the window scrolls instead.
void LocalConsole::NextRow() {
  if (++state_.cursorRow > state_.winBottom) {
    state_.cursorRow = state_.winBottom;
    LocalScroll();
  }
}

void LocalConsole::LocalScroll() {
  for (int row = state_.winTop; row < state_.winBottom; ++row)
    for (int column = state_.winLeft; column <= state_.winRight; ++column)
      CopyCell(CellOffset(row + 1, column), CellOffset(row, column));
  BlankRow(state_.winBottom, state_.winLeft);
}

// As many visible characters of `text` from `at` as stay left of the window's last column
// (where the cursor would wrap), stored in one go; how many that was.
size_t LocalConsole::StoreVisibleRun(std::string_view text, size_t at) {
  const size_t room = state_.winRight > state_.cursorCol ? state_.winRight - state_.cursorCol : 0;
  const size_t end = at + std::min(room, text.size() - at);
  size_t next = at;
  while (next < end && Visible(static_cast<uint8_t>(text[next]))) ++next;
  if (next == at) return 0;
  const auto attr = static_cast<uint8_t>(state_.localAttr);
  const auto count = static_cast<int>(next - at);
  int offset = state_.screenOffset;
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
  state_.screenOffset = static_cast<int16_t>(offset);
  state_.cursorCol = static_cast<int16_t>(state_.cursorCol + (next - at));
  ShowHardwareCursor(offset);
  return next - at;
}

void LocalConsole::StoreVisible(uint8_t c) {
  PutCell(state_.screenOffset, c, static_cast<uint8_t>(state_.localAttr));
  state_.screenOffset = static_cast<int16_t>(state_.screenOffset + 2);
  if (++state_.cursorCol > state_.winRight) {
    state_.cursorCol = state_.winLeft;
    NextRow();
    PlaceLocalCursor();
  } else {
    ShowHardwareCursor(state_.screenOffset);
  }
}

void LocalConsole::TextChar(uint8_t c) {
  switch (c) {
    case 12:  // form feed: plain colour, clear window
      ClearPlain();
      break;
    case 27:  // escape: a sequence may follow
      state_.ansiState = kAfterEscape;
      break;
    case 13:  // carriage return
      MoveWithin(state_.cursorRow, state_.winLeft);
      break;
    case 10:  // line feed
      NextRow();
      PlaceLocalCursor();
      break;
    case 8:  // backspace: moves, never erases
      if (state_.cursorCol > state_.winLeft) MoveWithin(state_.cursorRow, state_.cursorCol - 1);
      break;
    case 9:  // tab
      MoveWithin(state_.cursorRow, state_.cursorCol / 8 * 8 + 8);
      break;
    case 7:  // bell: the caller sounds it
      ++reply_.bells;
      break;
    default:
      StoreVisible(c);
  }
}

void LocalConsole::StartParameters() {
  state_.ansiState = kParameters;
  state_.params.fill(1);
  state_.paramCount = 0;
  state_.paramValue = 0;
  state_.digitsSeen = 0;
}

void LocalConsole::StoreParam() {
  if (state_.paramCount >= kMaxParams || state_.digitsSeen == 0) return;
  state_.params[state_.paramCount++] = state_.paramValue;
  state_.paramValue = 0;
  state_.digitsSeen = 0;
}

// A stored parameter, where 0 counts as 1.
int LocalConsole::ParamOr1(int index) const {
  return state_.params[index] == 0 ? 1 : state_.params[index];
}

void LocalConsole::ApplyRendition(int param) {
  const bool colour = param >= 30 && param <= 47;
  if (colour && state_.isMono == 1) return;
  int16_t& attr = state_.localAttr;
  if (param == 0) attr = kPlainAttr;
  if (param == 1) attr = static_cast<int16_t>(attr | 0x08);
  if (param == 5) attr = static_cast<int16_t>(attr | 0x80);
  if (param == 7) attr = SwapColours(attr);
  if (param >= 30 && param <= 37)
    attr = static_cast<int16_t>((attr & ~0x07) | state_.colorMap[param - 30]);
  if (param >= 40 && param <= 47)
    attr = static_cast<int16_t>((attr & ~0x70) | state_.colorMap[param - 40] << 4);
}

void LocalConsole::SelectRendition() {
  StoreParam();
  if (state_.paramCount == 0) {
    state_.params[0] = 0;
    state_.paramCount = 1;
  }
  for (int i = 0; i < state_.paramCount; ++i) ApplyRendition(state_.params[i]);
}

void LocalConsole::TakeDigit(uint8_t c) {
  if (state_.paramValue >= kDigitLimit) {
    state_.ansiState = kText;
    TextChar(c);
    return;
  }
  state_.paramValue = static_cast<int16_t>(state_.paramValue * 10 + (c - '0'));
  state_.digitsSeen = 1;
}

// The final character of a sequence; the sequence ends with it.
void LocalConsole::FinalChar(uint8_t c) {
  state_.ansiState = kText;
  switch (c) {
    case 'h':  // set mode: accepted, no effect
      break;
    case 'H':  // cursor position
    case 'f':
      StoreParam();
      MoveWithin(ParamOr1(0) + state_.winTop - 1, ParamOr1(1) + state_.winLeft - 1);
      break;
    case 'A':  // cursor up
      StoreParam();
      MoveWithin(state_.cursorRow - ParamOr1(0), state_.cursorCol);
      break;
    case 'B':  // cursor down
      StoreParam();
      MoveWithin(state_.cursorRow + ParamOr1(0), state_.cursorCol);
      break;
    case 'C':  // cursor right
      StoreParam();
      MoveWithin(state_.cursorRow, state_.cursorCol + ParamOr1(0));
      break;
    case 'D':  // cursor left
      StoreParam();
      MoveWithin(state_.cursorRow, state_.cursorCol - ParamOr1(0));
      break;
    case 's':  // save cursor
      state_.savedRow = state_.cursorRow;
      state_.savedCol = state_.cursorCol;
      break;
    case 'u':  // restore cursor
      MoveWithin(state_.savedRow, state_.savedCol);
      break;
    case 'J':  // erase display, whatever the parameter
      LocalClear();
      break;
    case 'K':  // erase to the end of the line
      BlankRow(state_.cursorRow, state_.cursorCol);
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

void LocalConsole::ParameterChar(uint8_t c) {
  if (c >= '0' && c <= '9') {
    TakeDigit(c);
  } else if (c == ';') {
    StoreParam();
  } else if (c != '?') {
    FinalChar(c);
  }
}

// The answer is the caller's; nothing is shown here.
void LocalConsole::ReportCursor() {
  reply_.toCaller += CursorReport(state_.cursorRow, state_.cursorCol);
}

void LocalConsole::InitLocalConsole(int16_t forceColorCrtc) {
  state_.localAttr = kPlainAttr;
  state_.ansiState = kText;
  state_.cursorShown = 0;
  state_.colorMap = {0, 4, 2, 6, 1, 5, 3, 7};
  state_.isMono = MonochromeAdapter();
  state_.crtcPort = forceColorCrtc == 1 ? 0x3D4 : Video().crtcPort;
  SetLocalWindow(-1, 1, 1, 80, 24);
}

void LocalConsole::SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right,
                                  int16_t bottom) {
  const VideoMemory& video = Video();
  state_.pageOffset =
      static_cast<int16_t>(page == -1 ? video.activePageOffset : page * video.pageSize);
  const int columns = video.columns;
  const int rows = video.lastRow + 1;
  if (left == -1) {
    state_.winTop = 1;
    state_.winLeft = 1;
    state_.winBottom = static_cast<int16_t>(rows);
    state_.winRight = static_cast<int16_t>(columns);
  } else if (left >= 1 && top >= 1 && left <= right && top <= bottom && right <= columns &&
             bottom <= rows) {
    state_.winTop = top;
    state_.winLeft = left;
    state_.winBottom = bottom;
    state_.winRight = right;
  }
  state_.rowBytes = static_cast<int16_t>(2 * columns);
  state_.cursorRow = state_.savedRow = state_.winTop;
  state_.cursorCol = state_.savedCol = state_.winLeft;
  PlaceLocalCursor();
}

ConsoleReply LocalConsole::LocalEcho(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t stored = state_.ansiState == kText ? StoreVisibleRun(text, at) : 0;
    if (stored > 0) {
      at += stored;
      continue;
    }
    PutChar(static_cast<uint8_t>(text[at++]));
  }
  return std::exchange(reply_, {});
}

ConsoleReply LocalConsole::LocalPutChar(uint8_t c) {
  PutChar(c);
  return std::exchange(reply_, {});
}

void LocalConsole::PutChar(uint8_t c) {
  switch (state_.ansiState) {
    case kAfterEscape:
      state_.ansiState = kText;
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

void LocalConsole::PlaceLocalCursor() {
  state_.screenOffset = static_cast<int16_t>(CellOffset(state_.cursorRow, state_.cursorCol));
  ShowHardwareCursor(state_.screenOffset);
}

void LocalConsole::LocalClear() {
  const BlankCells blank = MakeBlankCells();
  for (int row = state_.winTop; row <= state_.winBottom; ++row)
    BlankRow(row, state_.winLeft, blank);
  state_.cursorRow = state_.winTop;
  state_.cursorCol = state_.winLeft;
  PlaceLocalCursor();
}

void LocalConsole::ClearPlain() {
  state_.localAttr = kPlainAttr;
  LocalClear();
}
