#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/state/door_run.h"

// What a text leaves the console's caller to do: the bytes to send the caller (the cursor
// report that answers ESC[6n) and the times the bell rang.
struct ConsoleReply {
  std::string toCaller;
  int bells = 0;
};

// The bell on the PC speaker.
inline constexpr int kBellHertz = 3140;
inline constexpr double kBellTicks = 1.25;

// The local console: a small ANSI terminal that renders into video memory inside a text
// window. Only it moves its cursor, and always inside the window. It does no I/O: what it
// answers and its bell go back to its caller.
class LocalConsole : public RunPart {
 public:
  // What it keeps between texts: a sequence may come split over several.
  struct State {
    int16_t cursorRow = 0;
    int16_t cursorCol = 0;
    int16_t localAttr = 7;
    int16_t screenOffset = 0;
    int16_t rowBytes = 160;
    int16_t pageOffset = 0;
    int16_t isMono = 0;
    uint16_t crtcPort = 0x3D4;
    int16_t cursorShown = 0;
    int16_t winTop = 1;
    int16_t winLeft = 1;
    int16_t winBottom = 25;
    int16_t winRight = 80;
    int16_t savedRow = 1;
    int16_t savedCol = 1;
    int16_t ansiState = 0;
    std::array<int16_t, 10> params{};
    int16_t paramCount = 0;
    int16_t paramValue = 0;
    int16_t digitsSeen = 0;
    std::array<int16_t, 8> colorMap{};
  };

  // Start-up's: plain colour, the cursor hidden, the adapter's kind and its CRT controller
  // (3D4h whatever the BIOS says when forceColorCrtc is 1), the window above the status row.
  void InitLocalConsole(int16_t forceColorCrtc);
  // -1 as page: the page in use; -1 as left: the whole screen. A window that does not fit
  // the screen leaves the window as it was. The cursor goes to the window's top left, which
  // is also the saved position.
  void SetLocalWindow(int16_t page, int16_t left, int16_t top, int16_t right, int16_t bottom);
  // Text between sequences is stored a run at a time, with what each character would do.
  [[nodiscard]] ConsoleReply LocalEcho(std::string_view text);
  [[nodiscard]] ConsoleReply LocalPutChar(uint8_t c);
  // screenOffset from the cursor, and the hardware cursor shown there or hidden.
  void PlaceLocalCursor();
  // The window blanked in the console's colour, the cursor at its top left.
  void LocalClear();
  // Light grey on black, then LocalClear, as a form feed does.
  void ClearPlain();
  // The hardware cursor is shown (while a line is typed) from the next cursor placement on.
  void ShowCursor(bool shown) { state_.cursorShown = shown ? 1 : 0; }

  const State& state() const { return state_; }

 private:
  // A row of blank cells in the console's colour, as wide as a row can be.
  using BlankCells = std::array<uint8_t, 2 * 256>;

  int CellOffset(int row, int column) const;
  BlankCells MakeBlankCells() const;
  void BlankRow(int row, int fromColumn, const BlankCells& blank);
  void BlankRow(int row, int fromColumn) { BlankRow(row, fromColumn, MakeBlankCells()); }
  void ShowHardwareCursor(int offset);
  void MoveWithin(int row, int column);
  void NextRow();
  void LocalScroll();
  size_t StoreVisibleRun(std::string_view text, size_t at);
  void StoreVisible(uint8_t c);
  void PutChar(uint8_t c);
  void TextChar(uint8_t c);
  void StartParameters();
  void StoreParam();
  int ParamOr1(int index) const;
  void ApplyRendition(int param);
  void SelectRendition();
  void TakeDigit(uint8_t c);
  void FinalChar(uint8_t c);
  void ParameterChar(uint8_t c);
  void ReportCursor();

  State state_;
  ConsoleReply reply_;  // what the text under way leaves for the caller
};

// The run's local console, made on first use.
LocalConsole& console();

// ESC "[" row ";" column "R", two digits each: a larger number gives its last two.
std::string CursorReport(int row, int column);
