// ctest label: quick

#include "kit/screen/input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "game/entry.h"
#include "kit/files/player_record.h"
#include "kit/line/serial_link.h"
#include "kit/screen/local_console.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"

namespace {

// The caller's output without its colour sequences (ESC "[" ... "m").
std::string WithoutColour(const std::string& sent) {
  // Strips colour only: "\x1b[1;32mHi" gives "Hi", while a clear-screen "\x1b[2J" stays in the
  // result, since tests look for it there.
  std::string text;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      // Stops at the first byte that cannot belong to the parameters. If that is not an "m", or
      // the text ends first, the ESC is copied below and the rest follows as ordinary characters.
      size_t end = sent.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && sent[end] == 'm') {
        // The loop's own increment then steps past the "m".
        i = end;
        continue;
      }
    }
    text += sent[i];
  }
  return text;
}

// The kit brought up as the door brings it up, then the input routines called directly.
class InputTest : public SessionTest {
 protected:
  void TearDown() override {
    CloseComm();
    SessionTest::TearDown();
  }

  // One script step per character from the caller's line.
  void CallerKeys(const std::string& bytes) {
    for (char c : bytes) Caller(std::string(1, c));
  }

  // The fifth line of INFO.1, the minutes left. With a shorter file at() throws, so the test fails
  // rather than reading past the end.
  std::string InfoTimeLeft() const { return ReadLines(lord.lordDir + "/INFO.1").at(4); }
};

// --- ReadKey: what comes back ------------------------------------------------------------

struct KeyCase {
  const char* name;
  bool fromCaller;                 // else the sysop's keyboard
  std::vector<std::string> steps;  // one step per wait
  // What ReadKey must hand back; Enter comes back as the empty string.
  std::string key;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// In the multi-step cases the last step yields the key and those before it must be passed over.
// Literals are split after a hex escape where the next letter would otherwise be read as part of
// it, and strings with a zero byte are given their length.
const KeyCase kKeyCases[] = {
    {"CallerLowerCaseStays", true, {"a"}, "a"},
    {"CallerUpperCase", true, {"G"}, "G"},
    {"CallerBlank", true, {" "}, " "},
    {"CallerLowestZ", true, {"z"}, "z"},
    {"CallerEnterIsEmpty", true, {"\r"}, ""},
    {"CallerBackspace", true, {"\b"}, "\b"},
    {"CallerBracesBarTildeIgnored", true, {"{", "|", "}", "~", "q"}, "q"},
    {"CallerHighBytesIgnored", true, {"\x80", "\xc8", "\xff", "7"}, "7"},
    {"CallerControlsIgnored", true, {"\x1b", "\t", "\n", std::string(1, '\0'), "y"}, "y"},
    // What most telnet clients send for the Backspace key.
    {"CallerDeleteIsBackspace", true, {"\x7f"}, "\b"},
    {"CallerSeveralBytesInOneStep",
     true,
     {"{\x1b\xfe"
      "b"},
     "b"},
    // Only the sysop's keyboard has function keys: a caller's 0 and ";" are two characters.
    {"CallerCannotPressF1", true, {std::string("\0;", 2)}, ";"},
    {"LocalKey", false, {"k"}, "k"},
    {"LocalEnter", false, {"\r"}, ""},
    {"LocalEscapeAndTabIgnored", false, {"\x1b", "\t", "n"}, "n"},
    {"LocalOtherExtendedKeysIgnored", false, {FKey(5), FKey(10), std::string("\0H", 2), "u"}, "u"},
};

class ReadKeyTest : public InputTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReadKeyTest, ReturnsTheKeyAndIgnoresTheRest) {
  const KeyCase& c = GetParam();
  UseFossilCaller();
  for (const std::string& step : c.steps) c.fromCaller ? Caller(step) : Key(step);
  // A value no key can give, so that Enter's empty result is told apart from a key that was not
  // written at all.
  std::string key = "unset";
  int16_t timeLeft = 0;
  // RunProgram answers false when the body runs to its end and true when the session is ended
  // inside it; the tests below that expect an end rely on the same answer.
  EXPECT_FALSE(RunProgram([&] {
    StartKit();
    timeLeft = run().session.timeLeft;
    ReadKey(key);
  }));
  EXPECT_EQ(key, c.key);
  // An ignored key must not end the wait, so the whole script has to be used up by the time
  // ReadKey returns.
  EXPECT_TRUE(wait.steps.empty());
  // This is what catches a caller's zero byte and ";" being taken for F1: the time would then be
  // five minutes higher.
  EXPECT_EQ(run().session.timeLeft, timeLeft);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadKeyTest, ::testing::ValuesIn(kKeyCases), ByName());

TEST_F(InputTest, ReadKeySendsTheColourInForceWithoutBlink) {
  UseFossilCaller();
  Caller("x");
  std::string key;
  RunProgram([&] {
    StartKit();
    SetColor(10, 0, 1);
    // Drops what start-up and SetColor sent, so that the comparison sees ReadKey's own output.
    fossil.sent.clear();
    ReadKey(key);
  });
  // Colour 10 is 8 + 2, bright and green, hence 1 and 32 after the reset 0. Blink was asked for in
  // SetColor, but no 5 is sent.
  EXPECT_EQ(fossil.sent, "\x1b[0;1;32m");
  EXPECT_EQ(run().session.curBlink, 0);
}

struct TypeAheadCase {
  const char* name;
  std::vector<std::string> localKeys;  // waiting before the call
  std::string callerBytes;             // waiting before the call
  std::string key;
};

void PrintTo(const TypeAheadCase& c, std::ostream* os) { *os << c.name; }

// The two sides differ: a call discards the caller's waiting bytes completely but one local key at
// the most. With "x" and "w" waiting, "x" goes and "w" is returned; with "x" alone, ReadKey has to
// wait and gets the caller's "k".
const TypeAheadCase kTypeAheadCases[] = {
    {"LocalKeyLost", {"x"}, "", "k"},
    {"CallerBytesLost", {}, "yz\r", "k"},
    {"BothLost", {"x"}, "yz", "k"},
    {"OneLocalKeyDropped", {"x", "w"}, "", "w"},
};

class TypeAheadTest : public InputTest, public ::testing::WithParamInterface<TypeAheadCase> {};

TEST_P(TypeAheadTest, InputBeforeTheCallIsDropped) {
  const TypeAheadCase& c = GetParam();
  UseFossilCaller();
  // Scripted, so it arrives during a wait, unlike the input put in place below, which is there
  // before ReadKey starts.
  Caller("k");
  std::string key;
  RunProgram([&] {
    StartKit();
    // Put in after StartKit, straight into the fakes, so that the keys are still waiting when
    // ReadKey is called.
    for (const std::string& local : c.localKeys) keyboard.keys.push_back(local);
    fossil.Receive(c.callerBytes);
    ReadKey(key);
  });
  EXPECT_EQ(key, c.key);
  EXPECT_EQ(wait.steps.size(), c.key == "k" ? 0u : 1u);  // the caller's "k" not yet needed
  EXPECT_EQ(fossil.Waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Waiting, TypeAheadTest, ::testing::ValuesIn(kTypeAheadCases), ByName());

// --- ReadKey: the sysop's keys -----------------------------------------------------------

struct TimeKeyCase {
  const char* name;
  int16_t before;
  int key;  // F1 or F2
  int16_t after;
};

void PrintTo(const TimeKeyCase& c, std::ostream* os) { *os << c.name; }

// F1 adds up to a cap: 997 + 5 would be 1002 and becomes 999. F2 from 8 leaves 3 and the session
// goes on; the case where it runs out has a test of its own below.
const TimeKeyCase kTimeKeyCases[] = {
    {"F1AddsFive", 30, 1, 35},
    {"F1StopsAt999", 997, 1, 999},
    {"F1At999", 999, 1, 999},
    {"F2TakesFive", 30, 2, 25},
    {"F2DownToThreeGoesOn", 8, 2, 3},
    // More minutes than the cap (LORD may give them): five more never means fewer.
    {"F1AboveTheCapTakesNothing", 1200, 1, 1200},
};

class TimeKeyTest : public InputTest, public ::testing::WithParamInterface<TimeKeyCase> {};

TEST_P(TimeKeyTest, ChangesTheTimeAndTheWaitGoesOn) {
  const TimeKeyCase& c = GetParam();
  int16_t during = 0;
  Key(FKey(c.key));
  // Placed between the two keys, so it sees the time after F1 or F2 has been handled and while
  // ReadKey is still waiting.
  Check([&] { during = run().session.timeLeft; });
  Key("a");
  std::string key;
  EXPECT_FALSE(RunProgram([&] {
    StartKit();
    // Set after StartKit, so that the case's own number is in force and not what start-up left
    // there.
    run().session.timeLeft = c.before;
    ReadKey(key);
  }));
  EXPECT_EQ(during, c.after);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(run().session.timeLeft, c.after);
}

INSTANTIATE_TEST_SUITE_P(Keys, TimeKeyTest, ::testing::ValuesIn(kTimeKeyCases), ByName());

// 30 less two minutes passed less F2's five is 23. The keyboard time-out comes at the third idle
// minute, so if F2's five minutes counted as time passed, the session would end here; the empty
// log shows that it did not.
TEST_F(InputTest, F2IsNotTakenForTimePassed) {
  Advance(60000);
  Advance(60000);
  Key(FKey(2));
  Check([this] { EXPECT_EQ(run().session.timeLeft, 23); });
  Key("a");
  std::string key;
  EXPECT_FALSE(RunProgram([&] {
    StartKit();
    run().session.timeLeft = 30;
    ReadKey(key);
  }));
  EXPECT_EQ(key, "a");
  EXPECT_EQ(ErrorLog(), "");
}

// Five from four leaves no time. F2 is taken in the one wait, and the next pass ends the session
// before it waits again, so the key stays unset.
TEST_F(InputTest, F2AtFourEndsTheSessionOnTheNextPass) {
  UseFossilCaller();
  Key(FKey(2));
  std::string key = "unset";
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    run().session.timeLeft = 4;
    ReadKey(key);
  }));
  EXPECT_EQ(key, "unset");
  EXPECT_EQ(wait.waits, 1);
  EXPECT_NE(ErrorLog().find("Time expired! Terminating ...\r\n"), std::string::npos);
  // The clear and the cursor-home are still there after WithoutColour, so this also checks that
  // the message starts on an empty screen.
  EXPECT_NE(WithoutColour(fossil.sent).find("\x1b[2J\x1b[HTime expired! Terminating ...\r\n"),
            std::string::npos);
  // INFO.1 gets one minute, not the zero or negative number that 4 - 5 would give.
  EXPECT_EQ(InfoTimeLeft(), "1");
}

TEST_F(InputTest, F3ReturnsToLordAfterTwoSecondsWithThePlayerSaved) {
  UseFossilCaller();
  Key(FKey(3));
  int64_t sleptBefore = 0;
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    run().player.gold = 4321;
    // Taken after StartKit, so that pauses of start-up do not count towards the two seconds.
    sleptBefore = clock.slept;
    std::string key;
    ReadKey(key);
  }));
  EXPECT_EQ(clock.slept - sleptBefore, 2000);
  const std::string message = "The SysOp is Returning you to LORD!!\r\n";
  const std::string ending = message + TerminalReset(2);
  const std::string sent = fossil.sent;
  // Guards the subtraction below: with less sent than expected, the unsigned start position would
  // wrap round.
  ASSERT_GE(sent.size(), ending.size());
  EXPECT_EQ(sent.substr(sent.size() - ending.size()), ending);
  EXPECT_NE(sent.find("\x1b[2J\x1b[H\x1b[1;37m" + message), std::string::npos);
  EXPECT_EQ(SavedPlayer().gold, 4321);
  EXPECT_EQ(InfoTimeLeft(), "45");
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(run().trap.endMessage, kSysopReturned);  // for whoever started the door
}

TEST_F(InputTest, F4DropsDtrThenEndsWithThePlayerSaved) {
  UseFossilCaller();
  Key(FKey(4));
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    run().player.gems = 77;
    std::string key;
    ReadKey(key);
  }));
  const auto& calls = fossil.calls;
  // Argument 0 lowers the line; a call that raises DTR uses the same function and must not match.
  auto dtrDown = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.function == fossil::kSetDtr && call.argument == 0;
  });
  ASSERT_NE(dtrDown, calls.end());
  EXPECT_EQ(dtrDown->port, 0);
  // The search starts at the DTR call, so a driver closed before the line was dropped does not
  // satisfy it.
  auto closed = std::find_if(dtrDown, calls.end(), [](const auto& call) {
    return call.function == fossil::kDeinitialize;
  });
  EXPECT_NE(closed, calls.end());
  // Still low at the end: nothing after the drop has raised it again.
  EXPECT_FALSE(fossil.dtr);
  EXPECT_EQ(SavedPlayer().gems, 77);
  EXPECT_EQ(ErrorLog(), "");
  EXPECT_EQ(run().trap.endMessage, kSysopHungUp);
}

TEST_F(InputTest, CarrierLostWhileWaitingEndsWithThePlayerSaved) {
  UseFossilCaller();
  // An ignored key first, so the lost carrier has to be noticed in a wait that is already going
  // on.
  Caller("{");
  HangUp();
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    run().player.charm = 12;
    std::string key;
    ReadKey(key);
  }));
  EXPECT_NE(ErrorLog().find("Carrier Lost!!, Terminating...\r\n"), std::string::npos);
  EXPECT_EQ(SavedPlayer().charm, 12);
}

// --- ReadLine ----------------------------------------------------------------------------

struct LineCase {
  const char* name;
  std::string keys;  // from the caller, one per wait
  std::string result;
  std::string echo;        // what the caller sees after the prompt, colours left out
  bool onePacket = false;  // the keys arrive together, as a paste or a line-mode client sends
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// A rubbed-out character is echoed as back, blank, back, as a backspace alone only moves the
// cursor. In "12\b5\x7f6\r" the line goes 12, 1, 15, 1, 16, with one such triple for each removal.
// On an empty line there is nothing to remove and nothing is echoed.
const LineCase kLineCases[] = {
    {"BackspaceRemovesLastCharacter", "12\b5\r", "15", "12\b \b5\r\n"},
    {"BackspaceOnEmptyLineWritesNothing", "\b\ba\r", "a", "a\r\n"},
    {"BackspaceBackToEmpty", "7\b\b\r", "", "7\b \b\r\n"},
    {"EnterAtOnce", "\r", "", "\r\n"},
    {"IgnoredKeysNotTaken",
     "4{\x1b"
     "0\r",
     "40", "40\r\n"},
    {"NoLengthLimit", "123456789012345678901234567890\r", "123456789012345678901234567890",
     "123456789012345678901234567890\r\n"},
    {"DeleteRemovesLastCharacter",
     "25\x7f"
     "0\r",
     "20", "25\b \b0\r\n"},
    {"DeleteOnEmptyLineWritesNothing",
     "\x7f"
     "3\r",
     "3", "3\r\n"},
    {"OnePacketKeepsEveryKey", "250\r", "250", "250\r\n", true},
    {"OnePacketWithEdits",
     "12\b5\x7f"
     "6\r",
     "16", "12\b \b5\b \b6\r\n", true},
};

class ReadLineTest : public InputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, ReturnsTheLineAndEchoesIt) {
  const LineCase& c = GetParam();
  const std::string prompt = "Amount: ";
  UseFossilCaller();
  bool cursorShownWhileWaiting = false;
  // First in the script, so it runs in ReadLine's first wait, before a key has come.
  Check([&] {
    cursorShownWhileWaiting = console().state().cursorShown == 1 && platform().video.cursorShown;
  });
  // ReadKey drops waiting input when called. If ReadLine did the same between keys, a packet
  // "250\r" would lose "50\r" after the 2; input may be dropped at the start of the line only.
  c.onePacket ? Caller(c.keys) : CallerKeys(c.keys);
  std::string result = "unset";
  EXPECT_FALSE(RunProgram([&] {
    StartKit();
    SetColor(10, 0, 0);
    fossil.sent.clear();
    keyboard.keys.push_back("9");  // typed ahead, dropped
    fossil.Receive("8");
    ReadLine(prompt, result);
  }));
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(WithoutColour(fossil.sent), prompt + c.echo);
  EXPECT_TRUE(TextAt(1, 1, prompt + c.result, 0x0A));
  // The whole row is compared, so a rubbed-out character left on the screen shows up. Both sides
  // are trimmed because the prompt itself ends in a blank, which matters when the result is empty.
  EXPECT_EQ(TrimRight(Row(1)), TrimRight(prompt + c.result));
  EXPECT_EQ(console().state().cursorRow, 2);
  EXPECT_EQ(console().state().cursorCol, 1);
  // Enter was the last key, and it is kept as an empty string.
  EXPECT_EQ(run().session.lastKey, "");
  EXPECT_TRUE(cursorShownWhileWaiting);
  EXPECT_EQ(console().state().cursorShown, 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, ReadLineTest, ::testing::ValuesIn(kLineCases), ByName());

// --- The wait itself ---------------------------------------------------------------------

struct IdleCase {
  const char* name;
  int second;
  int millisecond;
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.name; }

// The time-out falls on a minute of the clock, not three full minutes after the call. From
// 12:10:59.999 the first wait lasts one millisecond, and the end still comes at 12:13:00, after
// three waits.
const IdleCase kIdleCases[] = {
    {"FromTheMinute", 0, 0},
    {"FromMidMinute", 30, 500},
    {"FromTheMinutesEnd", 59, 999},
};

class IdleWaitTest : public InputTest, public ::testing::WithParamInterface<IdleCase> {};

// An idle door blocks until the clock's next minute: one wait per minute, never a spin.
TEST_P(IdleWaitTest, WaitsOncePerMinuteUntilTheKeyboardTimeOut) {
  const IdleCase& c = GetParam();
  int waitsBefore = 0;
  EXPECT_TRUE(RunProgram([&] {
    StartKit();
    clock.Set(2026, 12, 22, 12, 10, c.second, c.millisecond);
    // Counted from here, so that waits made by StartKit are left out.
    waitsBefore = wait.waits;
    std::string key;
    ReadKey(key);
  }));
  EXPECT_EQ(wait.waits - waitsBefore, 3);
  EXPECT_NE(ErrorLog().find("12-22-2026-12:13:00KeyBoard TimeOut! Terminating ..."),
            std::string::npos)
      << ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(Starts, IdleWaitTest, ::testing::ValuesIn(kIdleCases), ByName());

// With nothing scripted, the count covers the whole run: start-up and the drawing of the menu must
// add no waits to the three of the time-out.
TEST_F(InputTest, IdleDoorAtTheMainMenuWaitsThreeTimes) {
  EXPECT_TRUE(RunDoor());
  EXPECT_EQ(wait.waits, 3);
  EXPECT_NE(ErrorLog().find("KeyBoard TimeOut! Terminating ..."), std::string::npos);
}

}  // namespace
