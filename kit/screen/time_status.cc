/*
 * Keeps the session's remaining minutes by the wall clock and paints a status row on the local
 * screen. UpdateTimeLeft works the minutes out; StatusLine only reads them, or shows the player's
 * figures in debug mode. Both rows remember what they last drew and skip the drawing when it is
 * unchanged. They go straight to video memory, while TimeCheck's message also reaches the caller.
 */
#include "kit/screen/time_status.h"

#include <string>

#include "kit/files/player_record.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "lord/number_text.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kStatusAttr = 0x2F;  // bright white on green
constexpr int kStatusRow = 25;

// Label, the bare number, and blanks up to the column's width (none when it is wider).
std::string Block(const char* label, int32_t value, size_t width) {
  size_t shown = SignedNumber(value).size();
  return label + std::to_string(value) + std::string(width > shown ? width - shown : 0, ' ');
}

void DrawRow(const std::string& text, int column) {
  platform().video.PutText(kStatusRow, column, text, kStatusAttr);
}

void StatisticsRow() {
  std::string text = Block("Hp", run().player.hitPoints, 7) +
                     Block("Mh", run().player.maxHitPoints, 7) +
                     Block("Xp", run().player.experience, 10) + Block("Go", run().player.gold, 10) +
                     Block("St", run().player.strength, 7) + Block("De", run().player.defense, 7) +
                     Block("Ch", run().player.charm, 7) + Block("Ge", run().player.gems, 7) + "Hs" +
                     run().session.boolText[run().player.hsFlag != 0 ? 1 : 0].substr(0, 1) + "  ";
  if (text == run().session.lastStatusText) return;
  // Blanked first, since a text shorter than the last one would leave its tail on the row.
  DrawRow(std::string(VideoMemory::kColumns, ' '), 1);
  DrawRow(text, 1);
  run().session.lastStatusText = text;
}

void PlainRow() {
  // The minutes alone decide on a redraw, so a changed name waits until they change.
  if (run().session.timeLeft == run().session.lastShownTimeLeft) return;
  DrawRow(std::string(VideoMemory::kColumns, ' '), 1);
  DrawRow(" " + TrimRight(run().session.callerName), 1);
  std::string name = TrimRight(run().session.doorName);
  std::string version = TrimRight(run().session.doorVersion);
  int length = static_cast<int>(name.size() + version.size());
  // Centred near column 41: a name and version of 14 characters together start at column 34.
  DrawRow(name + " " + version, 41 - length / 2);
  DrawRow("TimeLeft:" + SignedNumber(run().session.timeLeft), 67);
  run().session.lastShownTimeLeft = run().session.timeLeft;
}

}  // namespace

int16_t MinuteOfDay() {
  LocalTime now = platform().clock->Now();
  return static_cast<int16_t>(now.hour * 60 + now.minute);
}

// A timeLeft that differs from the last result was set elsewhere, so it becomes a new allowance
// counted from this minute. Otherwise the rest is worked out from the same start each time,
// however often this is called.
void UpdateTimeLeft() {
  int16_t now = MinuteOfDay();
  if (run().session.timeLeft != run().session.lastTimeLeft) {
    run().session.setMinute = now;
    run().session.setTimeLeft = run().session.timeLeft;
  }
  int elapsed = now - run().session.setMinute;
  // Midnight has passed: set at minute 1430 and now at 5 gives -1425, so 15 minutes elapsed.
  if (elapsed < 0) elapsed += 1440;
  run().session.timeLeft = static_cast<int16_t>(run().session.setTimeLeft - elapsed);
  run().session.lastTimeLeft = run().session.timeLeft;
}

void TimeCheck(int16_t kind) {
  const char* message = kind == 1   ? "Time expired! Terminating ..."
                        : kind == 2 ? "KeyBoard TimeOut! Terminating ..."
                                    : nullptr;
  if (message == nullptr) return;
  ClearScreen();
  WriteColored(2, 0, 0, message, 1);
  FatalExit(message, 1);
}

void StatusLine() {
  if (run().session.debugMode == 1) {
    StatisticsRow();
  } else {
    PlainRow();
  }
}
