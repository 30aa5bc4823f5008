/*
 * Runs a scripted game visit and compares the screen with expected text and colours. Tests queue
 * their steps first, then Play runs the door through them. Random draws are a second script,
 * emptied before and after each test.
 */
#include "tests/game/game_session.h"

#include "platform/platform.h"
#include "tests/support/scripted_random.h"

namespace {
constexpr int kMarkRow = 23;
constexpr int kMarkColumn = 80;
}  // namespace

void GameSession::SetUp() {
  SessionTest::SetUp();
  ScriptRandom({});
}

void GameSession::TearDown() {
  // Counted before the script is emptied, or leftover draws would go unnoticed.
  EXPECT_EQ(ScriptedDrawsLeft(), 0u) << "scripted draws left unused";
  ScriptRandom({});
  SessionTest::TearDown();
}

void GameSession::Mark() {
  // Queued as a step, so the cell is written while the door runs, not while the script is being
  // built.
  Check([] { platform().video.Put(kMarkRow, kMarkColumn, '#', 0x07); });
}

bool GameSession::Marked() const { return platform().video.Char(kMarkRow, kMarkColumn) == '#'; }

void GameSession::Play() {
  ASSERT_TRUE(RunDoor());
  EXPECT_TRUE(wait.steps.empty()) << wait.steps.size() << " script steps never reached";
}

::testing::AssertionResult GameSession::PipedAt(int row, int column,
                                                const std::string& piped) const {
  // Each code is a decimal number between two pipes, and text before the first code has colour 0.
  // From column 1, "|10|The Gorsewald Lodge Crew|2|, who" checks 24 characters in colour 10, then
  // ", who" from column 25 in colour 2.
  int colour = 0;
  size_t at = 0;
  while (at < piped.size()) {
    if (piped[at] == '|') {
      size_t close = piped.find('|', at + 1);
      colour = std::stoi(piped.substr(at + 1, close - at - 1));
      at = close + 1;
      continue;
    }
    size_t end = piped.find('|', at);
    std::string part = piped.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (auto result = TextAt(row, column, part, colour); !result) return result;
    column += static_cast<int>(part.size());
    at += part.size();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult GameSession::LinesAt(int row, int column,
                                                const std::vector<std::string>& lines,
                                                int attr) const {
  for (const std::string& line : lines) {
    if (auto result = TextAt(row++, column, line, attr); !result) return result;
  }
  return ::testing::AssertionSuccess();
}

bool GameSession::RowBlank(int row) const {
  // The length 2 keeps the zero byte in the set, so cells holding either a space or a zero count
  // as blank.
  return Row(row).find_first_not_of(std::string(" \0", 2)) == std::string::npos;
}
