#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/random.h"
#include "tests/support/session_fixture.h"

// A scripted visit to the hunting game. Random draws are scripted per test; every scripted
// draw and every script step must have been used by the end.
class GameSession : public SessionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The first step: runs at the main menu's first key wait, once the door is up.
  void Start(std::function<void()> setup) { Check(std::move(setup)); }
  // Marks a cell that the next ClearScreen wipes, to tell a redraw from an ignored key.
  void Mark();
  bool Marked() const;
  void QuitFromMainMenu() { Keys("QY"); }
  void QuitFromHuntingMenu() { Keys("QQY"); }
  // Runs the script to the door's end.
  void Play();

  // A text with pipe codes as the screen shows it from row, column: each part in its colour
  // on black.
  ::testing::AssertionResult PipedAt(int row, int column, const std::string& piped) const;
  // Lines on consecutive rows from row, column, all in one attribute.
  ::testing::AssertionResult LinesAt(int row, int column, const std::vector<std::string>& lines,
                                     int attr) const;
  bool RowBlank(int row) const;
};

// A key of the sysop's keyboard that is not a character: 0 and its scan code.
inline std::string ExtendedKey(int scanCode) {
  return std::string(1, '\0') + static_cast<char>(scanCode);
}
