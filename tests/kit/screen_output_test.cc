// ctest label: quick

#include "kit/screen/screen_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kit/line/serial_link.h"
#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "tests/support/param_names.h"
#include "tests/support/session_fixture.h"
#include "tests/support/video_rows.h"

namespace {

// Builds the escape sequence that sets colours: Sgr("1;32") is ESC, "[1;32m", bright green. The
// expected strings below are put together from these, so a failure shows exactly which parameters
// differ.
std::string Sgr(const std::string& parameters) { return "\x1b[" + parameters + "m"; }
std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// Output with a FOSSIL port open on the fake driver and the local console started, as a
// remote session has them once it runs.
class ScreenOutputTest : public SessionTest {
 protected:
  // The base fixture comes first because it makes the session and platform used here. The screen
  // is filled with blanks in attribute 7 before the console starts, so a cell with another
  // character or attribute was written by the test.
  void SetUp() override {
    SessionTest::SetUp();
    run().session.crlf = "\r\n";
    run().session.ansiMode = 1;
    for (int row = 1; row <= VideoMemory::kRows; ++row)
      for (int column = 1; column <= VideoMemory::kColumns; ++column)
        platform().video.Put(row, column, ' ', 7);
    console().InitLocalConsole(run().session.forceColorCrtc);
    int16_t status = 0;
    // Port 1 must be open before a text can reach the fake driver. The status 0x1954 is the FOSSIL
    // signature, 6484 in decimal; the ASSERT stops the setup if the driver did not answer with it.
    platform().serial->OpenComm(1, status, 8, 0, 0, 0, 1);
    ASSERT_EQ(status, 0x1954);
    // Whatever opening sent is dropped, so each test can compare the whole of fossil.sent with
    // what its own calls produced.
    fossil.sent.clear();
  }
  // Closes the port while the session and the driver behind it still exist; the base fixture takes
  // them down afterwards.
  void TearDown() override {
    platform().serial->CloseComm();
    SessionTest::TearDown();
  }
};

// --- AnsiColor ---------------------------------------------------------------------------

struct ColorCall {
  int16_t fore, back, blink;
  std::string sequence;
};

struct AnsiCase {
  const char* name;
  // The order matters: AnsiColor leaves out what the earlier calls already set, so each expected
  // sequence holds only after the ones before it.
  std::vector<ColorCall> calls;  // in order, from the remembered blink 0 and background 0
};

void PrintTo(const AnsiCase& c, std::ostream* os) { *os << c.name; }

// A dark foreground starts with 0 and a bright one with 1, so 10 gives "1;32" and 2 then gives
// "0;32". The background is named only when it changes: 12 on 1 gives "1;44;31", 9 on 1 just
// "1;34", and going back to background 0 gives 40 once. A change of blink puts a 0 in front,
// followed by 5 when blink goes on: 14 blinking is "0;5;1;33", the same call again "1;33", and 14
// without blink "0;1;33".
const AnsiCase kAnsiCases[] = {
    {"Examples", {{10, 0, 0, Sgr("1;32")}, {2, 0, 0, Sgr("0;32")}, {12, 1, 0, Sgr("1;44;31")}}},
    {"BackgroundNotRepeated",
     {{12, 1, 0, Sgr("1;44;31")},
      {9, 1, 0, Sgr("1;34")},
      {1, 1, 0, Sgr("0;34")},
      {1, 0, 0, Sgr("0;40;34")},
      {1, 0, 0, Sgr("0;34")}}},
    {"BlinkOnAndOff",
     {{14, 0, 1, Sgr("0;5;1;33")},
      {14, 0, 1, Sgr("1;33")},
      {6, 0, 1, Sgr("0;33")},
      {14, 0, 0, Sgr("0;1;33")},
      {3, 0, 1, Sgr("0;5;36")},
      {7, 4, 0, Sgr("0;41;37")}}},
    {"BrightNeedsNoReset", {{15, 0, 0, Sgr("1;37")}, {8, 0, 0, Sgr("1;30")}}},
};

class AnsiColorTest : public ScreenOutputTest, public ::testing::WithParamInterface<AnsiCase> {};

TEST_P(AnsiColorTest, BuildsEachSequenceFromWhatWasSentBefore) {
  int index = 0;
  for (const ColorCall& call : GetParam().calls) {
    // The calls share one session, and a wrong memory in one call can spoil the next, so the index
    // tells which call failed first.
    EXPECT_EQ(AnsiColor(call.fore, call.back, call.blink), call.sequence) << "call " << index;
    ++index;
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, AnsiColorTest, ::testing::ValuesIn(kAnsiCases), ByName());

TEST_F(ScreenOutputTest, AnsiColorDigitOfEveryForeground) {
  // The position is the PC colour and the character its ANSI digit, since the two orders swap red
  // and blue: PC colour 1 is ANSI 4, and PC colour 4 is ANSI 1. Foreground 12 is 12 % 8 = 4, digit
  // 1, with the bright prefix: "1;31".
  const char* const kDigits = "04261537";
  for (int16_t fore = 0; fore <= 15; ++fore) {
    run().output = DoorRun::Output{};  // nothing sent before
    std::string expected = std::string(fore >= 8 ? "1;" : "0;") + "3" + kDigits[fore % 8];
    EXPECT_EQ(AnsiColor(fore, 0, 0), Sgr(expected)) << "colour " << fore;
  }
}

TEST_F(ScreenOutputTest, AnsiColorDigitOfEveryBackground) {
  const char* const kDigits = "04261537";
  // Starts at 1 because background 0 is what a fresh state remembers, so no 4x parameter would be
  // sent for it.
  for (int16_t back = 1; back <= 7; ++back) {
    // Without this reset the background and blink remembered from the previous round would decide
    // part of the sequence.
    run().output = DoorRun::Output{};
    EXPECT_EQ(AnsiColor(7, back, 0), Sgr(std::string("0;4") + kDigits[back] + ";37"))
        << "background " << back;
  }
}

// --- SetColor ----------------------------------------------------------------------------

TEST_F(ScreenOutputTest, SetColorSendsEveryTimeAndColoursTheLocalConsole) {
  SetColor(10, 0, 0);
  // The second, identical call still sends its sequence. SetColor does not compare with the colour
  // in force; WriteColored does, as SameColourTwiceSendsOneSequence shows.
  SetColor(10, 0, 0);
  EXPECT_EQ(fossil.sent, Sgr("1;32") + Sgr("1;32"));
  EXPECT_EQ(run().session.curFore, 10);
  EXPECT_EQ(console().state().localAttr, 0x0A);
  SetColor(7, 1, 1);
  EXPECT_EQ(run().session.curBack, 1);
  EXPECT_EQ(run().session.curBlink, 1);
  // The local attribute is one byte: 0x80 for blink, the background times 16, and the foreground.
  // Here 0x80 + 0x10 + 7 = 0x97.
  EXPECT_EQ(console().state().localAttr, 0x97);
}

// --- WriteColored ------------------------------------------------------------------------

TEST_F(ScreenOutputTest, EmptyTextWithNewlineIsABlankInLightGreen) {
  // An empty text with a line end is sent as one blank, so the colour asked for shows up in a cell
  // of the row before the cursor goes to the next one.
  WriteColored(10, 0, 0, "", 1);
  EXPECT_EQ(fossil.sent, Sgr("1;32") + " \r\n");
  EXPECT_TRUE(TextAt(1, 1, " ", 0x0A));
  EXPECT_EQ(console().state().cursorRow, 2);
  EXPECT_EQ(console().state().cursorCol, 1);
  EXPECT_EQ(run().session.curFore, 10);
}

TEST_F(ScreenOutputTest, ZeroTripleKeepsTheColourInForce) {
  SetColor(5, 0, 0);
  fossil.sent.clear();
  // The triple 0, 0, 0 does not mean black on black: it asks for the colour in force. The text
  // therefore goes out with no sequence, and the local cells take attribute 5 from the SetColor
  // above.
  WriteColored(0, 0, 0, "deer", 0);
  EXPECT_EQ(fossil.sent, "deer");
  EXPECT_TRUE(TextAt(1, 1, "deer", 0x05));
  EXPECT_EQ(run().session.curFore, 5);
}

TEST_F(ScreenOutputTest, SameColourTwiceSendsOneSequence) {
  WriteColored(12, 0, 0, "bear", 0);
  // Colour 12 is already in force, so the text follows on without a sequence. The write in colour
  // 2 further down differs and sends one again.
  WriteColored(12, 0, 0, " tracks", 1);
  EXPECT_EQ(fossil.sent, Sgr("1;31") + "bear tracks\r\n");
  EXPECT_TRUE(TextAt(1, 1, "bear tracks", 0x0C));
  WriteColored(2, 0, 0, "x", 0);
  EXPECT_EQ(fossil.sent, Sgr("1;31") + "bear tracks\r\n" + Sgr("0;32") + "x");
}

TEST_F(ScreenOutputTest, BackspaceErasesOnBothScreensWithoutLineBreak) {
  WriteColored(0, 0, 0, "ab", 0);
  // A text that is just a backspace becomes back, blank, back, which rubs out the character, and
  // its newline argument is ignored. The colour is still set first. After "ab" the cursor is in
  // column 3; the erase leaves it in column 2, where the b was.
  WriteColored(2, 0, 0, "\b", 1);
  EXPECT_EQ(fossil.sent, "ab" + Sgr("0;32") + "\b \b");
  EXPECT_EQ(Row(1).substr(0, 3), "a  ");
  EXPECT_EQ(console().state().cursorRow, 1);
  EXPECT_EQ(console().state().cursorCol, 2);
}

// One text with its newline argument and the exact bytes the caller must get. The test writes with
// the triple 0, 0, 0, so no colour sequence mixes with them.
struct EndingCase {
  const char* name;
  std::string text;
  int16_t newline;
  std::string sent;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// With newline 1 the ending is completed, not doubled: a final CR gets an LF, a final LF gets a CR
// after it (so "\n\r"), and CR LF stays. With newline 0 the text goes out as it is. The backspace
// rule applies to a text that is nothing but a backspace; in "a\b" it is an ordinary character and
// the line end follows.
const EndingCase kEndingCases[] = {
    {"PlainTextGetsCrLf", "abc", 1, "abc\r\n"},
    {"CrLfKept", "abc\r\n", 1, "abc\r\n"},
    {"CrGetsLf", "abc\r", 1, "abc\r\n"},
    {"LfGetsCr", "abc\n", 1, "abc\n\r"},
    {"LoneLfGetsCr", "\n", 1, "\n\r"},
    {"EmptyIsBlankCrLf", "", 1, " \r\n"},
    {"NoNewline", "abc", 0, "abc"},
    {"NoNewlineKeepsEnd", "abc\r", 0, "abc\r"},
    {"EmptyWithoutNewline", "", 0, ""},
    {"BackspaceIgnoresNewline", "\b", 1, "\b \b"},
    {"BackspaceAlone", "\b", 0, "\b \b"},
    {"BackspaceInsideText", "a\b", 1, "a\b\r\n"},
};

class LineEndingTest : public ScreenOutputTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(LineEndingTest, WritesTheEnding) {
  const EndingCase& c = GetParam();
  WriteColored(0, 0, 0, c.text, c.newline);
  EXPECT_EQ(fossil.sent, c.sent);
}

INSTANTIATE_TEST_SUITE_P(Endings, LineEndingTest, ::testing::ValuesIn(kEndingCases), ByName());

// --- WritePiped --------------------------------------------------------------------------

TEST_F(ScreenOutputTest, PipedMenuItemPiecesInTheirColoursThenBack) {
  // Each number between bars sets the foreground for the text up to the next code. At the end the
  // colour in force before the call comes back: foreground 3, sent as "0;36" and set locally as
  // attribute 0x03.
  WritePiped("|10|(|5|G|10|)|2|o hunting", 0);
  EXPECT_EQ(fossil.sent, Sgr("1;32") + "(" + Sgr("0;35") + "G" + Sgr("1;32") + ")" + Sgr("0;32") +
                             "o hunting" + Sgr("0;36"));
  EXPECT_TRUE(TextAt(1, 1, "(", 0x0A));
  EXPECT_TRUE(TextAt(1, 2, "G", 0x05));
  EXPECT_TRUE(TextAt(1, 3, ")", 0x0A));
  EXPECT_TRUE(TextAt(1, 4, "o hunting", 0x02));
  EXPECT_EQ(run().session.curFore, 3);
  EXPECT_EQ(console().state().localAttr, 0x03);
}

struct PipedCase {
  const char* name;
  std::string text;
  int16_t newline;
  // That starting colour explains the Sgr("0;36") which ends many of the cases: it is the return
  // to foreground 3.
  std::string sent;  // from the colour 3/0/0 in force
};

void PrintTo(const PipedCase& c, std::ostream* os) { *os << c.name; }

// A code holds at most two characters: a bar without a partner, or one further off as in "|123|",
// ends the text there. An empty code or one made of letters counts as 0, black. Codes above 15 or
// below 0 are taken out and change nothing, so "|16|x|99|y" sends "xy". The return to the old
// colour is sent only if the colour has changed by then: "|3|same" has none. A line end goes out
// before that return, in the last colour.
const PipedCase kPipedCases[] = {
    {"BarWithoutPartnerEndsText", "Go|hunting", 0, "Go"},
    {"NoBarsWithNewline", "Gone hunting", 1, "Gone hunting\r\n"},
    {"NoBarsWithoutNewline", "Gone hunting", 0, "Gone hunting"},
    {"ChoicePrompt", "|2|Choice|10|:  ", 0,
     Sgr("0;32") + "Choice" + Sgr("1;32") + ":  " + Sgr("0;36")},
    {"NewlineInLastColour", "x|7|", 1, "x" + Sgr("0;37") + "\r\n" + Sgr("0;36")},
    {"PartnerTooFarEndsText", "a|1234|b", 0, "a"},
    {"PartnerThreeOnIsCode", "a|123|b", 0, "a"},
    {"EmptyCodeIsBlack", "a||b", 0, "a" + Sgr("0;30") + "b" + Sgr("0;36")},
    {"WordCodeIsBlack", "|ab|c", 0, Sgr("0;30") + "c" + Sgr("0;36")},
    {"SameColourStillSent", "|3|same", 0, Sgr("0;36") + "same"},
    {"WhiteCode", "|15|x", 0, Sgr("1;37") + "x" + Sgr("0;36")},
    {"CodesAboveFifteenSendNothing", "|16|x|99|y", 0, "xy"},
    {"NegativeCodeSendsNothing", "|-1|x", 0, "x"},
    {"CodeThenTooFar", "|2|a|1234|b", 0, Sgr("0;32") + "a" + Sgr("0;36")},
    // A coloured name inside a piped text: both kinds of code show.
    {"BacktickAndPipeCodesBothShow", "`2Hi|10|there", 0,
     Sgr("0;32") + "Hi" + Sgr("0;36") + Sgr("1;32") + "there" + Sgr("0;36")},
    // The code's colour lasts to the end of its piece, which then returns to the piece's.
    {"ColouredNameInAPipedLine", "|2|You have |10|1500 |2|gold, `!Bob...|10|!", 1,
     Sgr("0;32") + "You have " + Sgr("1;32") + "1500 " + Sgr("0;32") + "gold, " + Sgr("1;36") +
         "Bob..." + Sgr("0;32") + Sgr("1;32") + "!\r\n" + Sgr("0;36")},
    // A text with backtick codes is written as it is, without a line end.
    {"BacktickTextNoNewline", "`0Bo", 1, Sgr("1;32") + "Bo" + Sgr("0;36")},
};

class PipedTest : public ScreenOutputTest, public ::testing::WithParamInterface<PipedCase> {};

TEST_P(PipedTest, SendsPiecesAndRestoresColour) {
  const PipedCase& c = GetParam();
  WritePiped(c.text, c.newline);
  EXPECT_EQ(fossil.sent, c.sent);
  // Whatever the codes did, even when the text was cut short, the session must be left with the
  // triple it had, or the next write in the colour in force would go out wrong.
  EXPECT_EQ(run().session.curFore, 3);
  EXPECT_EQ(run().session.curBack, 0);
  EXPECT_EQ(run().session.curBlink, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, PipedTest, ::testing::ValuesIn(kPipedCases), ByName());

TEST_F(ScreenOutputTest, PipedReturnsToBackgroundAndBlinkInForce) {
  SetColor(14, 1, 1);
  fossil.sent.clear();
  WritePiped("|2|x", 0);
  // A piped code sets background and blink to 0 along with its foreground: 0 ends the blink, 40
  // replaces background 1, 32 is colour 2. The return then has to bring back all three, hence
  // "0;5;1;44;33" for 14 on 1 with blink.
  EXPECT_EQ(fossil.sent, Sgr("0;40;32") + "x" + Sgr("0;5;1;44;33"));
  EXPECT_EQ(run().session.curFore, 14);
  EXPECT_EQ(run().session.curBack, 1);
  EXPECT_EQ(run().session.curBlink, 1);
}

TEST_F(ScreenOutputTest, PipedCodeAboveFifteenKeepsLocalColour) {
  // The ignored code 16 neither sets a colour nor falls back to the one before the call, so b is
  // drawn in the light green of a.
  WritePiped("|10|a|16|b", 0);
  EXPECT_TRUE(TextAt(1, 1, "ab", 0x0A));
}

// --- ConvertBacktickCodes ----------------------------------------------------------------

struct BacktickCase {
  const char* name;
  std::string text;
  std::string ansi;   // with ansiMode 1, from the colour 3/0/0 in force
  std::string plain;  // with ansiMode 0
};

void PrintTo(const BacktickCase& c, std::ostream* os) { *os << c.name; }

// The character after a backtick picks the colour: 1 and 9 are those colours, 0 is 10, and ! @ # $
// % are 11 to 15. An unknown character repeats the code before it, or gives black if there was
// none. A backtick at the end, even with blanks behind it, stays as text once a code came earlier;
// alone at the end, as in "Bob`", it counts as a code for black. In "``2x" the second backtick is
// the code character, so the 2 stays in the text.
const BacktickCase kBacktickCases[] = {
    {"NoBacktickUnchanged", "Sir Bob", "Sir Bob", "Sir Bob"},
    {"OneCode", "`2Bob", Sgr("0;32") + "Bob" + Sgr("0;36"), "Bob"},
    {"DigitsAndSigns", "`1a`9b`0c`!d`@e`#f`$g`%h",
     Sgr("0;34") + "a" + Sgr("1;34") + "b" + Sgr("1;32") + "c" + Sgr("1;36") + "d" + Sgr("1;31") +
         "e" + Sgr("1;35") + "f" + Sgr("1;33") + "g" + Sgr("1;37") + "h" + Sgr("0;36"),
     "abcdefgh"},
    {"UnknownTakesPreviousCode", "`4a`xb", Sgr("0;31") + "a" + Sgr("0;31") + "b" + Sgr("0;36"),
     "ab"},
    {"UnknownFirstIsBlack", "`xa", Sgr("0;30") + "a" + Sgr("0;36"), "a"},
    {"TextBeforeFirstCode", "Sir `2Bob", "Sir " + Sgr("0;32") + "Bob" + Sgr("0;36"), "Sir Bob"},
    {"TrailingBacktickKept", "`2Bob`", Sgr("0;32") + "Bob`" + Sgr("0;36"), "Bob`"},
    {"TrailingBacktickBeforeBlanksKept", "`2Bob `  ", Sgr("0;32") + "Bob `  " + Sgr("0;36"),
     "Bob `  "},
    {"OnlyBacktickAtEndIsCode", "Bob`", "Bob" + Sgr("0;30") + Sgr("0;36"), "Bob"},
    {"BacktickAsCodeCharacter", "``2x", Sgr("0;30") + "2x" + Sgr("0;36"), "2x"},
};

class BacktickTest : public ScreenOutputTest, public ::testing::WithParamInterface<BacktickCase> {};

TEST_P(BacktickTest, ConvertsInAnsiMode) {
  std::string text = GetParam().text;
  // The text is rewritten in place and nothing else happens: the sequences are only inside the
  // string, nothing is sent, and the session's colour stays 3. The string ends by returning to
  // that colour, so the caller of the function may write it anywhere in a line.
  ConvertBacktickCodes(text);
  EXPECT_EQ(text, GetParam().ansi);
  EXPECT_EQ(run().session.curFore, 3);
  EXPECT_EQ(fossil.sent, "");
}

TEST_P(BacktickTest, TakesCodesOutInPlainMode) {
  // With ansiMode 0 the same codes are found but leave no sequence behind, so the visible text
  // must be the same as in ANSI mode.
  run().session.ansiMode = 0;
  std::string text = GetParam().text;
  ConvertBacktickCodes(text);
  EXPECT_EQ(text, GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Texts, BacktickTest, ::testing::ValuesIn(kBacktickCases), ByName());

// --- ClearScreen, MoveCursor, plain mode -------------------------------------------------

TEST_F(ScreenOutputTest, ClearScreenBlanksLocallyAndSendsOnly) {
  // Leaves text in row 1 and the cursor in row 2, so that both the blanking and the return to row
  // 1, column 1 can be seen.
  WriteColored(0, 0, 0, "trail", 1);
  fossil.sent.clear();
  ClearScreen();
  EXPECT_EQ(fossil.sent, Esc("[2J") + Esc("[H"));
  EXPECT_TRUE(TextAt(1, 1, "     ", 0x07));
  EXPECT_EQ(console().state().cursorRow, 1);
  EXPECT_EQ(console().state().cursorCol, 1);
}

TEST_F(ScreenOutputTest, MoveCursorMovesBothScreens) {
  // Row comes first, then column, both counted from 1. The x written afterwards shows that the
  // next text really lands there on the local screen.
  MoveCursor(10, 31);
  EXPECT_EQ(fossil.sent, Esc("[10;31H"));
  EXPECT_EQ(console().state().cursorRow, 10);
  EXPECT_EQ(console().state().cursorCol, 31);
  WriteColored(0, 0, 0, "x", 0);
  EXPECT_TRUE(TextAt(10, 31, "x", 0x07));
}

TEST_F(ScreenOutputTest, PlainModeSendsNoColourButStillMovesTheCursor) {
  // In this mode the clear goes out as a form feed, and colour calls and both kinds of code send
  // nothing and leave the local attribute at 7. MoveCursor still sends its escape sequence, so
  // plain does not mean free of escapes. The session still notes the colour asked for, which is
  // why curFore ends as 10.
  run().session.ansiMode = 0;
  ClearScreen();
  SetColor(12, 1, 1);
  WriteColored(10, 0, 0, "Gorsewald", 1);
  WritePiped("|10|(|5|G|10|)|2|o", 1);
  WritePiped("`2Bob", 0);
  MoveCursor(5, 10);
  WriteColored(0, 0, 0, "\b", 0);
  EXPECT_EQ(fossil.sent, "\fGorsewald\r\n(G)o\r\nBob" + Esc("[5;10H") + "\b \b");
  EXPECT_TRUE(TextAt(1, 1, "Gorsewald", 0x07));
  EXPECT_TRUE(TextAt(2, 1, "(G)o", 0x07));
  EXPECT_EQ(console().state().localAttr, 7);
  EXPECT_EQ(run().session.curFore, 10);
}

// --- The order of the two screens --------------------------------------------------------

// Notes what the local screen showed when the first text reached the caller.
class WatchingFossil : public FakeFossilDriver {
 public:
  uint16_t WriteBlock(const char* bytes, uint16_t count, uint16_t port) override {
    // Only the first block is looked at, and before it is passed on: the local screen is caught as
    // it stood when the caller had received nothing yet. Later blocks would show the finished
    // state and prove no order.
    if (!watched) {
      watched = true;
      rowOne = RowText(platform().video, 1);
      attr = console().state().localAttr;
      cursorOffset = console().state().screenOffset;
    }
    return FakeFossilDriver::WriteBlock(bytes, count, port);
  }
  bool watched = false;
  std::string rowOne;
  // Starts at a value that none of the tests expects, so a snapshot that was never taken cannot
  // pass for a real one.
  int16_t attr = -1;
  int16_t cursorOffset = -1;
};

class WriteOrderTest : public ScreenOutputTest {
 protected:
  void SetUp() override {
    ScreenOutputTest::SetUp();
    // The base setup opened the port on the fixture's own driver. It is closed, the driver
    // exchanged, and the port opened again, so that this port is opened on the watching driver.
    // What is sent from here on is in watching.sent, not in fossil.sent.
    platform().serial->CloseComm();
    platform().fossil = &watching;
    int16_t status = 0;
    platform().serial->OpenComm(1, status, 8, 0, 0, 0, 1);
    ASSERT_EQ(status, 0x1954);
  }
  WatchingFossil watching;
};

TEST_F(WriteOrderTest, WritesEchoLocallyBeforeTheCaller) {
  WriteColored(0, 0, 0, "Deer", 0);
  ASSERT_TRUE(watching.watched);
  // Row 1 already held the text when the first block reached the driver, so the local echo came
  // first.
  EXPECT_EQ(watching.rowOne.substr(0, 4), "Deer");
  EXPECT_EQ(watching.sent, "Deer");
}

TEST_F(WriteOrderTest, PipedEchoesLocallyFirst) {
  WritePiped("|2|Bear", 0);
  ASSERT_TRUE(watching.watched);
  EXPECT_EQ(watching.attr, 0x02);  // the colour sequence was rendered before it was sent
  EXPECT_EQ(watching.sent, Sgr("0;32") + "Bear" + Sgr("0;36"));
}

// The console reads a text before the caller is sent it: its answer to a cursor request
// goes first, and its bell rings on the speaker.
TEST_F(ScreenOutputTest, WhatTheLocalConsoleAnswersGoesToTheCaller) {
  WriteColored(0, 0, 0, "ab\x1b[6n\a", 0);
  // After "ab" the cursor is in row 1, column 3, so the console answers ESC[01;03R. That answer
  // reaches the caller ahead of the text, and the text follows whole, with its request and bell.
  EXPECT_EQ(fossil.sent, "\x1b[01;03Rab\x1b[6n\a");
  EXPECT_EQ(speaker.tones, (std::vector<std::pair<int, double>>{{3140, 1.25}}));
  fossil.sent.clear();
  // EchoLocally sends the caller no text, just the console's answer. The two bells bring the tones
  // to three with the one from before.
  EchoLocally("\x1b[2;2H\x1b[6n\a\a");
  EXPECT_EQ(fossil.sent, "\x1b[02;02R");
  EXPECT_EQ(speaker.tones.size(), 3u);
  fossil.sent.clear();
  EchoLocally("plain");
  EXPECT_EQ(fossil.sent, "");
}

TEST_F(WriteOrderTest, MoveCursorSendsBeforeTheLocalCursorMoves) {
  MoveCursor(10, 31);
  ASSERT_TRUE(watching.watched);
  EXPECT_EQ(watching.cursorOffset, 0);  // still at row 1, column 1
  // The offset counts two bytes a cell and 160 a row, from 0: row 10, column 31 is 9 * 160 + 30 *
  // 2 = 1500. The order is the reverse of a text write: at the first send the offset was still 0.
  EXPECT_EQ(console().state().screenOffset, 9 * 160 + 30 * 2);
}

}  // namespace
