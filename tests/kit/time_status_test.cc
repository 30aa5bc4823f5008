// ctest label: quick

#include "kit/screen/time_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kit/files/player_record.h"
#include "kit/line/serial_link.h"
#include "kit/screen/input.h"
#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

constexpr int kStatusAttr = 0x2F;  // bright white on green
constexpr int kStatusRow = 25;

class TimeStatusTest : public SessionTest {
 protected:
  // The port is closed first, while what the base class set up is still in place.
  void TearDown() override {
    CloseComm();
    SessionTest::TearDown();
  }

  // The drop file with the caller's minutes; a remote caller answers the ANSI question.
  void DropFileTimeLeft(int minutes, bool fossilCaller = false) {
    // The name is the one in the first record, so drop file and player file agree about the
    // caller.
    InfoFile info;
    info.name = TrimRight(lord.players[0].playerName);
    info.timeLeft = minutes;
    if (fossilCaller) {
      info.comPort = 1;
      info.baudRate = 38400;
      info.driver = "FOSSIL";
      // The terminal's report of its cursor position is put into the driver's input beforehand, so
      // it is waiting when start-up asks.
      fossil.Receive("\x1b[24;1R");
    }
    WriteInfoFile(lord.lordDir, lord.node, info);
  }

  // The minutes are the fifth line; at() throws if the file has fewer lines, so a cut file cannot
  // pass unnoticed.
  std::string InfoTimeLeft() const { return ReadLines(lord.lordDir + "/INFO.1").at(4); }

  // VORNIK.ERR holds the message stamped with the time the session ended.
  ::testing::AssertionResult EndedWith(const std::string& stampAndMessage) const {
    std::string log = ErrorLog();
    // The stamp runs straight into the message, as in "12-22-2026-12:01:00Time expired! ...". The
    // line end is part of the search, so a longer message would not match.
    if (log.find(stampAndMessage + "\r\n") != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "VORNIK.ERR: \"" << log << "\"";
  }

  // The status row's text and that all its cells are bright white on green.
  ::testing::AssertionResult StatusRowIs(const std::string& text) const {
    // Fits the text to the 80 cells of the row: the example of 75 characters gets five blanks, and
    // a text of 81 loses its last character. The min keeps the count of blanks from going below
    // zero, which would wrap.
    std::string expected =
        text.substr(0, 80) + std::string(80 - std::min<size_t>(text.size(), 80), ' ');
    if (Row(kStatusRow) != expected) {
      return ::testing::AssertionFailure()
             << "row 25 is \"" << Row(kStatusRow) << "\", not \"" << expected << "\"";
    }
    // Blank cells are checked as well, since the green has to run across the whole row.
    for (int column = 1; column <= 80; ++column) {
      if (Attr(kStatusRow, column) != kStatusAttr) {
        return ::testing::AssertionFailure()
               << "column " << column << " has attribute " << int{Attr(kStatusRow, column)};
      }
    }
    return ::testing::AssertionSuccess();
  }

  // The text `text` from `column` on, in an otherwise blank row.
  static std::string Placed(std::string row, int column, const std::string& text) {
    // Columns count from 1 and string positions from 0. The text replaces as many characters as it
    // has, so a row of 80 stays 80 wide as long as the text fits in it.
    row.replace(static_cast<size_t>(column - 1), text.size(), text);
    return row;
  }
};

// --- The counter -------------------------------------------------------------------------

TEST_F(TimeStatusTest, MinuteOfDayDropsTheSeconds) {
  // 12:34:56 gives 12 * 60 + 34 = 754, and the 56 seconds are dropped. The last minute of the day
  // is 1439.
  const struct {
    int hour, minute, second;
    int16_t minuteOfDay;
  } kTimes[] = {{0, 0, 0, 0}, {0, 0, 59, 0}, {12, 34, 56, 754}, {23, 59, 59, 1439}};
  for (const auto& t : kTimes) {
    clock.Set(2026, 12, 22, t.hour, t.minute, t.second);
    EXPECT_EQ(MinuteOfDay(), t.minuteOfDay) << t.hour << ":" << t.minute << ":" << t.second;
  }
}

struct CounterStep {
  int hour, minute;
  // Zero stands for no change, so a step cannot set the count to 0 in this way.
  int16_t sysopSets;  // 0: none; else timeLeft is set to this before the update
  int16_t timeLeft;   // after UpdateTimeLeft
};

struct CounterCase {
  const char* name;
  int16_t start;  // timeLeft from the drop file
  std::vector<CounterStep> steps;
};

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

// In AcrossMidnight the first update takes 45 minutes at 23:50 as its starting point. At 23:59
// nine minutes are gone and 36 are left; at 00:00 it is ten and 35, though the minute of the day
// fell from 1439 to 0. In SysopChangeAnchorsAnew the 31 set at 12:04 becomes a new starting point,
// so 12:09 gives 31 - 5 = 26. The count may go below zero.
const CounterCase kCounterCases[] = {
    {"AcrossMidnight",
     45,
     {{23, 50, 0, 45},
      {23, 59, 0, 36},
      {0, 0, 0, 35},
      {0, 31, 0, 4},
      {0, 32, 0, 3},
      {0, 33, 0, 2}}},
    {"SameMinuteNoChange", 30, {{12, 0, 0, 30}, {12, 0, 0, 30}, {12, 1, 0, 29}}},
    {"SysopChangeAnchorsAnew",
     30,
     {{12, 0, 0, 30}, {12, 4, 0, 26}, {12, 4, 31, 31}, {12, 5, 0, 30}, {12, 9, 0, 26}}},
    {"FallsBelowZero", 2, {{12, 0, 0, 2}, {12, 5, 0, -3}}},
    // Zero equals the starting last value: no anchor, the minute of the day is taken off.
    {"ZeroIsNeverAnchored", 0, {{12, 0, 0, -720}, {12, 1, 0, -721}}},
};

class CounterTest : public TimeStatusTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(CounterTest, FollowsTheClock) {
  run().session.timeLeft = GetParam().start;
  for (const CounterStep& step : GetParam().steps) {
    // The steps before noon are those after midnight, so they get the next day's date.
    clock.Set(2026, 12, step.hour < 12 ? 23 : 22, step.hour, step.minute, 0);
    if (step.sysopSets != 0) run().session.timeLeft = step.sysopSets;
    UpdateTimeLeft();
    EXPECT_EQ(run().session.timeLeft, step.timeLeft) << step.hour << ":" << step.minute;
  }
}

INSTANTIATE_TEST_SUITE_P(Counter, CounterTest, ::testing::ValuesIn(kCounterCases), ByName());

// A caller pressing a key every minute from 23:50 with 45 minutes: the count goes on past
// midnight and the session ends at 00:33 with the player and the drop file written back.
TEST_F(TimeStatusTest, MidnightSessionEndsWhenTimeIsUsedUp) {
  clock.Set(2026, 12, 22, 23, 50, 0);
  std::map<int, int16_t> seen;  // minutes after 23:50 -> timeLeft
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    run().player.experience = 9999;
    std::string key;
    Key("a");
    ReadKey(key);
    // A key each minute keeps the keyboard time-out away, so it is the time limit that ends the
    // session. The 42nd key comes at 00:32.
    for (int minutes = 1; minutes <= 42; ++minutes) {
      Advance(60000);
      Key("a");
      ReadKey(key);
      seen[minutes] = run().session.timeLeft;
    }
    // At 00:33, 43 minutes have gone by and 45 - 43 = 2 are left, which is where the session ends.
    // This call does not return.
    ReadKey(key);  // left alone
  }));
  EXPECT_EQ(seen[9], 36);   // 23:59
  EXPECT_EQ(seen[10], 35);  // 00:00
  EXPECT_EQ(seen[41], 4);   // 00:31
  EXPECT_EQ(seen[42], 3);   // 00:32
  EXPECT_TRUE(EndedWith("12-23-2026-00:33:00Time expired! Terminating ..."));
  EXPECT_EQ(InfoTimeLeft(), "2");
  EXPECT_EQ(SavedPlayer().experience, 9999);
}

struct LimitCase {
  const char* name;
  int dropFileMinutes;
  std::string endStamp;
  // How many times the door waited before it ended; 0 means that the limit struck before the first
  // wait.
  int waits;
  std::string writtenBack;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

// The session ends as soon as 2 minutes or fewer are left. From 3 it takes one change of the
// minute, at 12:01. A drop file with 0 gives no starting point, so the minute of the day at noon,
// 720, is taken off and -720 is written back.
const LimitCase kLimitCases[] = {
    {"ThreeEndsAtTheFirstMinuteChange", 3, "12-22-2026-12:01:00", 1, "2"},
    {"TwoEndsAtOnce", 2, "12-22-2026-12:00:01", 0, "2"},
    {"OneEndsAtOnce", 1, "12-22-2026-12:00:01", 0, "1"},
    {"ZeroEndsAtOnce", 0, "12-22-2026-12:00:01", 0, "-720"},
    {"NegativeEndsAtOnce", -4, "12-22-2026-12:00:01", 0, "-4"},
};

class TimeLimitTest : public TimeStatusTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TimeLimitTest, DoorEndsByItsTimeLimit) {
  const LimitCase& c = GetParam();
  DropFileTimeLeft(c.dropFileMinutes);
  EXPECT_TRUE(RunDoor());
  EXPECT_TRUE(EndedWith(c.endStamp + "Time expired! Terminating ..."));
  EXPECT_EQ(wait.waits, c.waits);
  EXPECT_EQ(InfoTimeLeft(), c.writtenBack);
}

INSTANTIATE_TEST_SUITE_P(DropFile, TimeLimitTest, ::testing::ValuesIn(kLimitCases), ByName());

TEST_F(TimeStatusTest, TimeExpiredIsShownToTheCallerInGreen) {
  DropFileTimeLeft(2, true);
  EXPECT_TRUE(RunProgram([this] {
    StartKit();
    std::string key;
    ReadKey(key);
  }));
  // Clears the screen, puts the cursor home, switches to green and shows the message, then resets
  // the terminal. These must be the last bytes the caller gets; those of start-up before them are
  // not compared.
  const std::string tail =
      "\x1b[2J\x1b[H\x1b[0;32mTime expired! Terminating ...\r\n" + TerminalReset(2);
  // Has to be an ASSERT: with fewer bytes sent, the subtraction in the next check would wrap.
  ASSERT_GE(fossil.sent.size(), tail.size());
  EXPECT_EQ(fossil.sent.substr(fossil.sent.size() - tail.size()), tail);
}

// --- The keyboard time-out ---------------------------------------------------------------

struct TimeOutCase {
  const char* name;
  int16_t timeLeft;
  int minute, second;  // of 12 o'clock, when the wait begins
  bool keyFirst;       // a key was read at 12:00:10, before the wait
  bool f2AfterAMinute;
  std::string endStamp;
  std::string writtenBack;
};

void PrintTo(const TimeOutCase& c, std::ostream* os) { *os << c.name; }

// What counts is changes of the minute, not full minutes. From 12:00:59 the third change is at
// 12:03:00, after 2 minutes and 1 second; from 12:00:00 it takes the full three. With F2 the 20
// minutes become 20 - 3 - 5 = 12, as the key takes five off the caller's time without moving the
// end of the wait.
const TimeOutCase kTimeOutCases[] = {
    {"WaitFromMinuteEnd", 45, 0, 59, true, false, "12-22-2026-12:03:00", "42"},
    {"WaitFromMinuteStart", 45, 0, 0, false, false, "12-22-2026-12:03:00", "42"},
    {"F2DoesNotShortenIt", 20, 0, 0, false, true, "12-22-2026-12:03:00", "12"},
    // Counted from the last update before the wait, which was a minute earlier.
    {"CountedFromTheLastUpdate", 45, 1, 30, true, false, "12-22-2026-12:03:00", "42"},
};

class KeyboardTimeOutTest : public TimeStatusTest,
                            public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(KeyboardTimeOutTest, EndsAtTheThirdMinuteChange) {
  const TimeOutCase& c = GetParam();
  UseFossilCaller();
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    // Set after start-up, which has read the drop file and would otherwise overwrite it.
    run().session.timeLeft = c.timeLeft;
    run().player.gold = 8765;
    std::string key;
    if (c.keyFirst) {
      // Reading a key at 12:00:10 makes 12:00 the minute of the last update, from which the
      // time-out is then counted.
      clock.Set(2026, 12, 22, 12, 0, 10);
      Key("a");
      ReadKey(key);
    }
    // Moves the clock without an update. In CountedFromTheLastUpdate the wait begins at 12:01:30
    // but counts from 12:00, so it ends after 90 seconds.
    clock.Set(2026, 12, 22, 12, c.minute, c.second);
    if (c.f2AfterAMinute) {
      Advance(60000);
      Key(FKey(2));
    }
    ReadKey(key);
  }));
  EXPECT_TRUE(EndedWith(c.endStamp + "KeyBoard TimeOut! Terminating ..."));
  EXPECT_EQ(InfoTimeLeft(), c.writtenBack);
  EXPECT_EQ(SavedPlayer().gold, 8765);
  const std::string tail =
      "\x1b[2J\x1b[H\x1b[0;32mKeyBoard TimeOut! Terminating ...\r\n" + TerminalReset(2);
  ASSERT_GE(fossil.sent.size(), tail.size());
  EXPECT_EQ(fossil.sent.substr(fossil.sent.size() - tail.size()), tail);
}

INSTANTIATE_TEST_SUITE_P(Waits, KeyboardTimeOutTest, ::testing::ValuesIn(kTimeOutCases), ByName());

TEST_F(TimeStatusTest, OtherTimeCheckKindsDoNothing) {
  // RunProgram is false when its body returns, so for these kinds the check came back without
  // ending the program.
  for (int16_t kind : {0, 3, -1}) {
    EXPECT_FALSE(RunProgram([kind] { TimeCheck(kind); })) << "kind " << kind;
  }
  EXPECT_EQ(ErrorLog(), "");
}

// --- The plain status row ----------------------------------------------------------------

class StatusRowTest : public TimeStatusTest {
 protected:
  // The row is drawn here without a start-up, so the session's texts that it shows are filled in
  // by hand.
  void SetUp() override {
    TimeStatusTest::SetUp();
    run().session.callerName = FixedText("Warden Hollis", 50);
    run().session.doorName = FixedText("Gorsewald", 30);
    run().session.doorVersion = FixedText("v1.01", 10);
    run().session.boolText = {"FALSE", "TRUE"};
  }
  std::string PlainRow(const std::string& title, int titleColumn, const std::string& time) const {
    // Built from the inside out: the name behind one blank at the left edge, then the title at its
    // column, then the time from column 67.
    return Placed(Placed(Placed(std::string(80, ' '), 1, " Warden Hollis"), titleColumn, title), 67,
                  time);
  }
};

TEST_F(StatusRowTest, PlainRowShowsCallerTitleAndTime) {
  run().session.timeLeft = 45;
  StatusLine();
  EXPECT_TRUE(StatusRowIs(PlainRow("Gorsewald v1.01", 34, "TimeLeft: 45")));
  // The place behind the colon is kept for the sign: a blank for 45, the minus for -3. The digits
  // begin in the same column either way.
  run().session.timeLeft = -3;
  StatusLine();
  EXPECT_TRUE(StatusRowIs(PlainRow("Gorsewald v1.01", 34, "TimeLeft:-3")));
  run().session.timeLeft = 999;
  StatusLine();
  EXPECT_TRUE(StatusRowIs(PlainRow("Gorsewald v1.01", 34, "TimeLeft: 999")));
}

TEST_F(StatusRowTest, TitleIsCentredOnItsTrimmedLength) {
  const struct {
    const char* name;
    const char* version;
    // The column is 41 less half the title's length, rounded down. "Gorsewald v1.01" has 15
    // characters and begins at 41 - 7 = 34, "Hunt v2" has 7 and begins at 38, "Gorsewald Lodge
    // v10.0" has 21 and begins at 31.
    int column;
  } kTitles[] = {{"Gorsewald", "v1.01", 34}, {"Hunt", "v2", 38}, {"Gorsewald Lodge", "v10.0", 31}};
  for (const auto& t : kTitles) {
    run().session.doorName = FixedText(t.name, 30);
    run().session.doorVersion = FixedText(t.version, 10);
    // A new count makes StatusLine draw again; with the same one the new title would not appear.
    run().session.timeLeft = static_cast<int16_t>(run().session.timeLeft + 1);
    StatusLine();
    EXPECT_TRUE(StatusRowIs(
        PlainRow(std::string(t.name) + " " + t.version, t.column,
                 "TimeLeft:" + std::string(" ") + std::to_string(run().session.timeLeft))))
        << t.name;
  }
}

TEST_F(StatusRowTest, PlainRowRedrawnOnlyWhenTheMinutesChange) {
  run().session.timeLeft = 45;
  StatusLine();
  // An X put straight into the screen memory is the probe: it stays for as long as the row is not
  // drawn again.
  platform().video.Put(kStatusRow, 1, 'X', 7);
  StatusLine();
  EXPECT_EQ(platform().video.Char(kStatusRow, 1), 'X');
  // A new name by itself does not cause a redraw. It shows up with the next change of the minutes.
  run().session.callerName = FixedText("Someone Else", 50);
  StatusLine();
  EXPECT_EQ(platform().video.Char(kStatusRow, 1), 'X');
  run().session.timeLeft = 44;
  StatusLine();
  // The blank after "Someone Else" covers the last letter of the longer name that PlainRow put
  // there.
  EXPECT_TRUE(
      StatusRowIs(Placed(PlainRow("Gorsewald v1.01", 34, "TimeLeft: 44"), 1, " Someone Else ")));
}

TEST_F(StatusRowTest, NothingDrawnWhileTheTimeEqualsTheStartValue) {
  run().session.timeLeft = 0;
  StatusLine();
  // The cells still hold zero bytes, not blanks, so the row was not even cleared.
  EXPECT_EQ(Row(kStatusRow), std::string(80, '\0'));
}

TEST_F(StatusRowTest, DrawingLeavesTheLocalCursorAlone) {
  console().InitLocalConsole(run().session.forceColorCrtc);
  (void)console().LocalEcho("\x1b[5;7H");
  console().ShowCursor(true);
  console().PlaceLocalCursor();
  // Noted before the drawing, so that both the kit's own idea of the cursor and the cell on the
  // screen can be compared afterwards.
  const uint16_t cell = platform().video.cursorCell;
  run().session.timeLeft = 45;
  StatusLine();
  EXPECT_EQ(console().state().cursorRow, 5);
  EXPECT_EQ(console().state().cursorCol, 7);
  EXPECT_TRUE(platform().video.cursorShown);
  EXPECT_EQ(platform().video.cursorCell, cell);
}

// The row the sysop sees follows the count while the door waits for a key.
TEST_F(TimeStatusTest, StatusRowFollowsTheMinutesDuringAWait) {
  std::vector<std::string> shown;
  // Position 66 is column 67, and "TimeLeft: 45" is 12 characters long.
  auto look = [&] { shown.push_back(Row(kStatusRow).substr(66, 12)); };
  // Looks and minutes are lined up in advance and take place in this order while ReadKey waits.
  // The key comes after two changes of the minute, one before the keyboard time-out would strike.
  Check(look);
  Advance(60000);
  Check(look);
  Advance(60000);
  Check(look);
  Key("a");
  // False because the key arrives in time and the body returns.
  EXPECT_FALSE(RunProgram([&] {
    StartKit();
    std::string key;
    ReadKey(key);
  }));
  EXPECT_EQ(shown, (std::vector<std::string>{"TimeLeft: 45", "TimeLeft: 44", "TimeLeft: 43"}));
}

// --- The statistics row ------------------------------------------------------------------

struct StatsCase {
  const char* name;
  // Changes the record that SetUp filled, so a case names just the values in which it differs from
  // the example.
  std::function<void(PlayerRecord&)> change;  // from the example's values
  std::string text;
};

void PrintTo(const StatsCase& c, std::ostream* os) { *os << c.name; }

const std::string kExampleRow =
    "Hp20    Mh25    Xp1234     Go500      St10    De5     Ch3     Ge2     HsF  ";

// A minus sign is not counted in a column's width: "Hp-5" and five blanks take nine cells where
// "Hp20" and four take eight, so the rest of the row moves right by one. Any flag other than 0
// shows as T, here 1, 2 and -1.
const StatsCase kStatsCases[] = {
    {"Example", [](PlayerRecord&) {}, kExampleRow},
    {"NegativeHitPointsShiftTheRow", [](PlayerRecord& p) { p.hitPoints = -5; },
     "Hp-5     Mh25    Xp1234     Go500      St10    De5     Ch3     Ge2     HsF  "},
    {"ZeroAndFullColumns",
     [](PlayerRecord& p) {
       p.hitPoints = 0;
       p.maxHitPoints = 32767;
       p.experience = 999999999;
       p.gold = -99999999;
     },
     "Hp0     Mh32767 Xp999999999Go-99999999 St10    De5     Ch3     Ge2     HsF  "},
    // Wider than the column: shown whole, the row moves on.
    {"WideNumbersShownWhole",
     [](PlayerRecord& p) {
       p.experience = 1234567890;
       p.gold = -1000000000;
       p.strength = 32767;
       p.defense = -32768;
     },
     "Hp20    Mh25    Xp1234567890Go-1000000000St32767 De-32768 Ch3     Ge2     HsF  "},
    {"HighscoreFlagOne", [](PlayerRecord& p) { p.hsFlag = 1; }, kExampleRow.substr(0, 72) + "T  "},
    {"HighscoreFlagOtherThanOne", [](PlayerRecord& p) { p.hsFlag = 2; },
     kExampleRow.substr(0, 72) + "T  "},
    {"LongerThanTheRowIsCut",
     [](PlayerRecord& p) {
       p.hitPoints = -32768;
       p.maxHitPoints = -32768;
       // The lowest 32-bit number is written as a difference because 2147483648 does not fit in an
       // int.
       p.experience = -2147483647 - 1;
       p.gold = -2147483647 - 1;
       p.hsFlag = -1;
     },
     "Hp-32768 Mh-32768 Xp-2147483648Go-2147483648St10    De5     Ch3     Ge2     HsT  "},
};

class StatisticsRowTest : public StatusRowTest {
 protected:
  void SetUp() override {
    StatusRowTest::SetUp();
    // With this set, StatusLine draws the statistics in place of the caller's name, the title and
    // the time.
    run().session.debugMode = 1;
    run().player.hitPoints = 20;
    run().player.maxHitPoints = 25;
    run().player.experience = 1234;
    run().player.gold = 500;
    run().player.strength = 10;
    run().player.defense = 5;
    run().player.charm = 3;
    run().player.gems = 2;
    run().player.hsFlag = 0;
  }
};

class StatisticsTableTest : public StatisticsRowTest,
                            public ::testing::WithParamInterface<StatsCase> {};

TEST_P(StatisticsTableTest, ShowsTheStatistics) {
  GetParam().change(run().player);
  StatusLine();
  EXPECT_TRUE(StatusRowIs(GetParam().text));
  // The text kept for comparison is the whole one. In the longest case it has 81 characters,
  // although the screen shows 80.
  EXPECT_EQ(run().session.lastStatusText, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Rows, StatisticsTableTest, ::testing::ValuesIn(kStatsCases), ByName());

// Two columns of 8, two of 11, four more of 8 and the last 5 make 75. The five cells that remain
// are filled with blanks on the screen.
TEST_F(StatisticsRowTest, ExampleIsSeventyFiveCharacters) { EXPECT_EQ(kExampleRow.size(), 75u); }

TEST_F(StatisticsRowTest, RedrawnOnlyWhenAStatisticChanges) {
  StatusLine();
  platform().video.Put(kStatusRow, 1, 'X', 7);
  // The minutes are not part of this row, so their change leaves the X in place; the gold is, and
  // one piece more redraws it.
  run().session.timeLeft = 12;
  StatusLine();
  EXPECT_EQ(platform().video.Char(kStatusRow, 1), 'X');
  run().player.gold = 501;
  StatusLine();
  EXPECT_TRUE(
      StatusRowIs("Hp20    Mh25    Xp1234     Go501      St10    De5     Ch3     Ge2     HsF  "));
}

}  // namespace
