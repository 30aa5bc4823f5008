// ctest label: quick

#include "kit/screen/local_console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "platform/speaker.h"
#include "tests/support/param_names.h"
#include "tests/support/video_rows.h"

namespace {

// Keeps the tones instead of sounding them, so that a test can show that none was asked for.
class RecordingSpeaker : public Speaker {
 public:
  void Tone(int hertz, double ticks) override { tones.emplace_back(hertz, ticks); }
  std::vector<std::pair<int, double>> tones;
};

class LocalConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform outlives the test. The old speaker is put back in TearDown, as the pointer
    // would otherwise lead to a member of a destroyed fixture.
    previousSpeaker_ = platform().speaker;
    platform().speaker = &speaker_;
    Reset();
  }
  void TearDown() override { platform().speaker = previousSpeaker_; }

  // Brings back the starting state as often as a test needs it, for instance before each cut of a
  // split text. The console is started last, because it reads the adapter from the video memory
  // set up before it.
  void Reset() {
    // Assigned in place, so that scope_, which was built on this object, stays valid.
    run_ = DoorRun{};
    platform().video = VideoMemory{};
    speaker_.tones.clear();
    // Start-up leaves the screen cleared in light grey before the console starts.
    for (int row = 1; row <= VideoMemory::kRows; ++row)
      for (int col = 1; col <= VideoMemory::kColumns; ++col) Video().Put(row, col, ' ', 7);
    console().InitLocalConsole(run().session.forceColorCrtc);
  }

  static VideoMemory& Video() { return platform().video; }
  // What the emulator answers is looked at where a test says so.
  static ConsoleReply Echo(std::string_view text) { return console().LocalEcho(text); }
  static ConsoleReply PutChar(uint8_t c) { return console().LocalPutChar(c); }

  // Must stand before scope_: members are built in the order of declaration and destroyed in
  // reverse, so the run exists for as long as the scope refers to it.
  DoorRun run_;
  RunScope scope_{run_};

  // Checks the characters from (row, column) on, each in `attr`.
  static void ExpectText(int row, int column, const std::string& text, int attr) {
    // Screen columns count from 1 and string positions from 0, hence the subtraction.
    EXPECT_EQ(RowText(Video(), row).substr(column - 1, text.size()), text)
        << "row " << row << " column " << column;
    for (size_t i = 0; i < text.size(); ++i)
      EXPECT_EQ(Video().Attr(row, column + static_cast<int>(i)), attr)
          << "row " << row << " column " << column + i;
  }

  // The video memory, its cursor and the console's state are as `video` and `console`.
  static void ExpectSameConsole(const VideoMemory& video, const LocalConsole::State& kept) {
    // Both arguments have to be copies made before Reset, as Video() and console() go on changing.
    EXPECT_EQ(Video().cells, video.cells);
    EXPECT_EQ(Video().cursorCell, video.cursorCell);
    EXPECT_EQ(Video().cursorShown, video.cursorShown);
    // The window is not compared; the callers give both runs the same one.
    const LocalConsole::State& now = console().state();
    EXPECT_EQ(now.cursorRow, kept.cursorRow);
    EXPECT_EQ(now.cursorCol, kept.cursorCol);
    EXPECT_EQ(now.screenOffset, kept.screenOffset);
    EXPECT_EQ(now.localAttr, kept.localAttr);
    EXPECT_EQ(now.ansiState, kept.ansiState);
  }

  RecordingSpeaker speaker_;

 private:
  Speaker* previousSpeaker_ = nullptr;
};

// Bytes in; cursor, attribute and, where given, cells out.
struct EchoCase {
  const char* name;
  std::string input;
  int row;
  int col;
  int attr;
  int textRow;  // 0: cells not checked
  int textCol;
  std::string text;
  int textAttr;
};

// A case that checks the cursor and the attribute only.
EchoCase Moves(const char* name, const std::string& input, int row, int col, int attr) {
  // Row 0 does not exist on the screen, so it serves as the mark for "no cells to check".
  return {name, input, row, col, attr, 0, 0, "", 0};
}

// A case that also checks `text` in `textAttr` from (textRow, textCol) on.
EchoCase Shows(const char* name, const std::string& input, int row, int col, int attr, int textRow,
               int textCol, const std::string& text, int textAttr) {
  return {name, input, row, col, attr, textRow, textCol, text, textAttr};
}

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

std::string Esc(const std::string& rest) { return "\x1b" + rest; }

// Some limits seen here: 1989 is the largest number accepted. In "[1990H" the last 0 would pass
// it, so the sequence is given up there and "0H" is printed as text. A tab goes from column 1 to 8
// and from 9 to 16, and stops at the right edge. An empty parameter before ";" is not counted, so
// "[;5H" means row 5, not column 5.
const EchoCase kEchoCases[] = {
    Moves("PositionRowColumn", Esc("[10;31H"), 10, 31, 7),
    Moves("PositionClampedToWindow", Esc("[30;90H"), 24, 80, 7),
    Moves("PositionEmptyHomes", Esc("[5;5H") + Esc("[H"), 1, 1, 7),
    Moves("PositionZerosHome", Esc("[5;5H") + Esc("[0;0H"), 1, 1, 7),
    Moves("PositionEmptyParameterNotCounted", Esc("[;5H"), 5, 1, 7),
    Moves("PositionWithF", Esc("[3;4f"), 3, 4, 7),
    Moves("BrightGreen", Esc("[1;32m"), 1, 1, 0x0A),
    Moves("GreyOnBlue", Esc("[0;44;37m"), 1, 1, 0x17),
    Moves("EmptyRenditionResets", Esc("[1;32m") + Esc("[m"), 1, 1, 7),
    Moves("BlinkThenReverse", Esc("[5;7m"), 1, 1, 0xF0),
    Moves("ReverseKeepsBright", Esc("[1;31;42m") + Esc("[7m"), 1, 1, 0x4A),
    Moves("ForegroundKeepsBright", Esc("[1m") + Esc("[34m"), 1, 1, 0x09),
    Moves("UnknownRenditionIgnored", Esc("[4;22;38;48m"), 1, 1, 7),
    Shows("TextInColour", Esc("[1;31;42mAB"), 1, 3, 0x2C, 1, 1, "AB", 0x2C),
    Shows("TextAdvances", "Hello", 1, 6, 7, 1, 1, "Hello", 7),
    Moves("SaveRestore", "AB" + Esc("[s") + Esc("[10;10H") + Esc("[u"), 1, 3, 7),
    Moves("UpBy", Esc("[5;5H") + Esc("[2A"), 3, 5, 7),
    Moves("UpDefaultsToOne", Esc("[5;5H") + Esc("[A"), 4, 5, 7),
    Moves("UpZeroIsOne", Esc("[5;5H") + Esc("[0A"), 4, 5, 7),
    Moves("UpStopsAtTop", Esc("[2;5H") + Esc("[9A"), 1, 5, 7),
    Moves("DownStopsAtBottom", Esc("[20;5H") + Esc("[9B"), 24, 5, 7),
    Moves("RightStopsAtEdge", Esc("[5;75H") + Esc("[9C"), 5, 80, 7),
    Moves("LeftStopsAtEdge", Esc("[5;3H") + Esc("[9D"), 5, 1, 7),
    Shows("CarriageReturn", "abc\r", 1, 1, 7, 1, 1, "abc", 7),
    Shows("LineFeedKeepsColumn", "ab\n", 2, 3, 7, 1, 1, "ab", 7),
    Shows("BackspaceDoesNotErase", "abc\b\b", 1, 2, 7, 1, 1, "abc", 7),
    Moves("BackspaceAtLeftEdge", "\b", 1, 1, 7),
    Moves("TabFromFirstColumn", "\t", 1, 8, 7),
    Moves("TabToNextStop", "abcdefgh\t", 1, 16, 7),
    Moves("TabStopsAtEdge", Esc("[1;78H") + "\t", 1, 80, 7),
    Shows("EscapeLetterPrintsLetter", Esc("X"), 1, 2, 7, 1, 1, "X ", 7),
    Moves("EscapeEscapeStillEscapes", Esc(Esc("[3;3H")), 3, 3, 7),
    Shows("DigitLimitValid", Esc("[1989H"), 24, 1, 7, 1, 1, " ", 7),
    Shows("DigitLimitDropped", Esc("[1990H"), 1, 3, 7, 1, 1, "0H", 7),
    Shows("ModeIgnored", Esc("[?25h") + "x", 1, 2, 7, 1, 1, "x", 7),
    Shows("UnknownFinalPrinted", Esc("[5z"), 1, 2, 7, 1, 1, "z", 7),
    Shows("CursorRequestShowsNothing", Esc("[6n"), 1, 1, 7, 1, 1, " ", 7),
    Shows("EraseLineFromCursor", "abcdef" + Esc("[1;3H") + Esc("[44m") + Esc("[K"), 1, 3, 0x17, 1,
          3, "    ", 0x17),
    Shows("EraseLineKeepsLeft", "abcdef" + Esc("[1;3H") + Esc("[K"), 1, 3, 7, 1, 1, "ab  ", 7),
    Shows("EraseDisplayInAttribute", "abc" + Esc("[31m") + Esc("[2J"), 1, 1, 0x04, 1, 1, "   ",
          0x04),
    Shows("FormFeedResetsAndClears", Esc("[31m") + "abc\f", 1, 1, 7, 1, 1, "   ", 7),
    Shows("WrapAtBottomScrolls", Esc("[1;1Htop") + Esc("[24;80HZ"), 24, 1, 7, 23, 80, "Z", 7),
    Shows("WrapMidScreen", Esc("[3;80HZy"), 4, 2, 7, 4, 1, "y", 7),
    Shows("LineFeedAtBottomScrolls", Esc("[24;1Hx\n"), 24, 2, 7, 23, 1, "x", 7),
    Shows("ScrollBlanksBottomRow", Esc("[24;1Hxyz\n"), 24, 4, 7, 24, 1, "   ", 7),
    Shows("ScrollDropsTopRow", "top" + Esc("[24;1H\n"), 24, 1, 7, 1, 1, "   ", 7),
};

class EchoTableTest : public LocalConsoleTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTableTest, RendersCursorAttributeAndCells) {
  const EchoCase& c = GetParam();
  Echo(c.input);
  // Positions are held inside the window, which ends above the status row: "[30;90H" lands on row
  // 24, column 80.
  EXPECT_EQ(console().state().cursorRow, c.row);
  EXPECT_EQ(console().state().cursorCol, c.col);
  // Renditions 31 and 42 become PC colours 4 and 2, and bright adds 8 to the foreground: 0x2C.
  // Reverse then swaps the two colours but leaves the bright bit with the foreground, which gives
  // 0x4A. With blink, the top bit stays on in the same way: 0xF0.
  EXPECT_EQ(console().state().localAttr, c.attr);
  if (c.textRow != 0) ExpectText(c.textRow, c.textCol, c.text, c.textAttr);
  // Zero means that no sequence is left open, so the next byte would be taken as plain text.
  EXPECT_EQ(console().state().ansiState, 0);
}

// A sequence cut anywhere, over several texts, renders as if it came whole.
TEST_P(EchoTableTest, SplitInputRendersTheSame) {
  const EchoCase& c = GetParam();
  Echo(c.input);
  // Copied, because Reset wipes the live video memory before each cut.
  const VideoMemory whole = Video();
  const LocalConsole::State wholeConsole = console().state();
  // Both parts hold at least one byte; an input of a single byte has no cut, and the loop does not
  // run.
  for (size_t cut = 1; cut < c.input.size(); ++cut) {
    Reset();
    Echo(c.input.substr(0, cut));
    Echo(c.input.substr(cut));
    EXPECT_EQ(Video().cells, whole.cells) << "cut at " << cut;
    EXPECT_EQ(console().state().cursorRow, c.row) << "cut at " << cut;
    EXPECT_EQ(console().state().cursorCol, c.col) << "cut at " << cut;
    EXPECT_EQ(console().state().localAttr, wholeConsole.localAttr) << "cut at " << cut;
  }
}

// A text echoed whole, its plain runs stored at once, leaves what its bytes one by one leave.
TEST_P(EchoTableTest, WholeRendersAsByteByByte) {
  const EchoCase& c = GetParam();
  // Taken as unsigned, so that bytes from 0x80 up reach the emulator as 128 to 255 and not as
  // negative numbers.
  for (uint8_t byte : c.input) PutChar(byte);
  const VideoMemory single = Video();
  const LocalConsole::State singleConsole = console().state();
  Reset();
  Echo(c.input);
  ExpectSameConsole(single, singleConsole);
}

INSTANTIATE_TEST_SUITE_P(Sequences, EchoTableTest, ::testing::ValuesIn(kEchoCases), ByName());

TEST_F(LocalConsoleTest, RandomTextsRenderAsByteByByte) {
  const std::string interesting = "\x1b[;0123456789HJKmsu\a\b\t\n\r\f";
  // A fixed seed, so that a failing round comes back when the same build is run again.
  std::mt19937 random(2026);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const size_t length = random() % 400;
    for (size_t i = 0; i < length; ++i) {
      // A quarter of the bytes come from the control and sequence characters; the rest are split
      // between lower-case letters and bytes of any value. The letters make plain runs, which Echo
      // stores at once, and the others break them at odd places.
      text += random() % 4 == 0 ? interesting[random() % interesting.size()]
                                : static_cast<char>(random() % 2 ? 'a' + random() % 26 : random());
    }
    const auto left = static_cast<int16_t>(1 + random() % 40);
    const auto top = static_cast<int16_t>(1 + random() % 12);
    Reset();
    // The ranges give a window that is accepted: with left at 40 the right edge falls between 40
    // and 80, and the bottom between top and 24. Windows one column wide or one row high can come
    // up too.
    console().SetLocalWindow(-1, left, top, static_cast<int16_t>(left + random() % (81 - left)),
                             static_cast<int16_t>(top + random() % (25 - top)));
    console().ShowCursor(random() % 2 == 1);
    // Holds the window and the cursor setting drawn for this round, so that the second run starts
    // from the same state without using up more random numbers.
    const LocalConsole start = console();
    for (uint8_t byte : text) PutChar(byte);
    const VideoMemory single = Video();
    const LocalConsole::State singleConsole = console().state();
    Reset();
    // After Reset, which would otherwise put the full window back.
    console() = start;
    Echo(text);
    ExpectSameConsole(single, singleConsole);
    // Stops at the first bad round and prints its text with the control bytes escaped, so that it
    // can be made into a case of its own.
    if (HasFailure()) FAIL() << "round " << round << ": " << ::testing::PrintToString(text);
  }
}

TEST_F(LocalConsoleTest, StartsWithWindowAboveStatusRow) {
  EXPECT_EQ(console().state().localAttr, 7);
  EXPECT_EQ(console().state().winTop, 1);
  EXPECT_EQ(console().state().winLeft, 1);
  EXPECT_EQ(console().state().winBottom, 24);
  EXPECT_EQ(console().state().winRight, 80);
  // Eighty cells of two bytes, the character and its attribute.
  EXPECT_EQ(console().state().rowBytes, 160);
  // The index is the colour number of the ANSI sequence, the value that of the PC attribute. Red
  // and blue change places (1 to 4, 4 to 1), as do yellow and cyan (3 to 6, 6 to 3).
  EXPECT_EQ(console().state().colorMap, (std::array<int16_t, 8>{0, 4, 2, 6, 1, 5, 3, 7}));
  EXPECT_EQ(console().state().cursorRow, 1);
  EXPECT_EQ(console().state().cursorCol, 1);
  EXPECT_FALSE(Video().cursorShown);
}

TEST_F(LocalConsoleTest, ScrollLeavesStatusRowAlone) {
  // A mark in the row below the window, in a colour of its own, so that a scroll or a blanking
  // that reaches too far is seen.
  Video().Put(25, 1, 'S', 0x2F);
  // The line feed comes on row 24, the window's last, and moves "last" up to row 23.
  Echo("first" + Esc("[24;1Hlast\n"));
  ExpectText(23, 1, "last", 7);
  ExpectText(25, 1, "S", 0x2F);
}

// The emulator sounds nothing itself: its caller rings the bell.
TEST_F(LocalConsoleTest, BellIsCountedForTheCallerAndPrintsNothing) {
  // The second bell arrives inside an unfinished sequence and counts as well, which makes three.
  // The "x" is the one character printed, so the cursor ends in column 2.
  const ConsoleReply reply = Echo("\a" + Esc("[\a") + "x\a");
  EXPECT_EQ(reply.bells, 3);
  EXPECT_EQ(reply.toCaller, "");
  EXPECT_TRUE(speaker_.tones.empty());
  EXPECT_EQ(console().state().cursorCol, 2);
  EXPECT_EQ(Video().Char(1, 1), 'x');
  // The count belongs to the one call and does not add up over several, as the plain "y" after it
  // shows.
  EXPECT_EQ(PutChar('\a').bells, 1);
  EXPECT_EQ(Echo("y").bells, 0);
}

// The answer to each request, in order, is handed back for the caller's line; the emulator
// sends nothing and shows nothing of it.
TEST_F(LocalConsoleTest, CursorRequestIsAnsweredToTheCaller) {
  // The first request is answered at column 10. The two letters move the cursor on, so the second,
  // which has no parameter, is answered with column 12.
  const ConsoleReply reply = Echo(Esc("[5;10H") + Esc("[6n") + "ab" + Esc("[n"));
  EXPECT_EQ(reply.toCaller, "\x1b[05;10R\x1b[05;12R");
  EXPECT_EQ(reply.bells, 0);
  // The blank after "ab" shows that the answer was not written to the screen.
  ExpectText(5, 10, "ab ", 7);
  // A request cut in two gives no answer until its final "n" arrives, and the answer then belongs
  // to that later call.
  EXPECT_EQ(Echo(Esc("[6")).toCaller, "");
  EXPECT_EQ(PutChar('n').toCaller, "\x1b[05;12R");
  EXPECT_EQ(Echo("plain").toCaller, "");
}

TEST_F(LocalConsoleTest, HardwareCursorFollowsOnlyWhenShown) {
  Echo(Esc("[3;5H"));
  EXPECT_FALSE(Video().cursorShown);
  console().ShowCursor(true);
  Echo(Esc("[3;5H"));
  EXPECT_TRUE(Video().cursorShown);
  // Cells count from 0 along the rows: row 3, column 5 is 2 * 80 + 4 = 164. Two letters later it
  // is 166.
  EXPECT_EQ(Video().cursorCell, 2 * 80 + 4);
  Echo("ab");
  EXPECT_EQ(Video().cursorCell, 2 * 80 + 6);
  console().ShowCursor(false);
  // Placing the cursor must not bring it back once it has been hidden.
  console().PlaceLocalCursor();
  EXPECT_FALSE(Video().cursorShown);
}

// What the machine reports and the setting that overrides it, then what the console must make of
// them.
struct AdapterCase {
  uint16_t biosCrtcPort;
  uint8_t videoMode;
  int16_t forceColorCrtc;
  int16_t isMono;
  uint16_t crtcPort;
  bool cursorFollows;  // the port chosen is the adapter's controller
};

void PrintTo(const AdapterCase& c, std::ostream* os) {
  PrintFields(os, "biosCrtcPort", c.biosCrtcPort, "videoMode", static_cast<int>(c.videoMode),
              "forceColorCrtc", c.forceColorCrtc, "isMono", c.isMono, "crtcPort", c.crtcPort,
              "cursorFollows", c.cursorFollows);
}

class AdapterTest : public LocalConsoleTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterTest, FindsTheAdapterAndItsCrtc) {
  const AdapterCase& c = GetParam();
  // The fixture has already started the console on the default adapter, so the test begins again
  // with a fresh run.
  run() = DoorRun{};
  Video().crtcPort = c.biosCrtcPort;
  Video().videoMode = c.videoMode;
  run().session.forceColorCrtc = c.forceColorCrtc;
  // Has to come after the port and the mode are set, as these are what it looks at.
  console().InitLocalConsole(run().session.forceColorCrtc);
  EXPECT_EQ(console().state().isMono, c.isMono);
  EXPECT_EQ(console().state().crtcPort, c.crtcPort);
  console().ShowCursor(true);
  Echo(Esc("[3;5H"));
  EXPECT_TRUE(Video().cursorShown);
  // Where the forced colour port is not the adapter's own, the position does not get through and
  // the cell stays 0, though the cursor counts as shown.
  EXPECT_EQ(Video().cursorCell, c.cursorFollows ? 2 * 80 + 4 : 0);
}

// Either the port 0x3B4 or video mode 7 is enough to count as monochrome. Forcing the colour port
// changes the port to 0x3D4 but leaves isMono at 1, which is the one case where the cursor does
// not follow.
INSTANTIATE_TEST_SUITE_P(Adapters, AdapterTest,
                         ::testing::Values(AdapterCase{0x3D4, 3, 0, 0, 0x3D4, true},
                                           AdapterCase{0x3B4, 3, 0, 1, 0x3B4, true},
                                           AdapterCase{0x3D4, 7, 0, 1, 0x3D4, true},
                                           AdapterCase{0x3B4, 7, 1, 1, 0x3D4, false}),
                         NamedBy([](const AdapterCase& c) {
                           return std::string(c.biosCrtcPort == 0x3B4 ? "Mono" : "Colour") +
                                  "Crtc_Mode" + std::to_string(c.videoMode) +
                                  (c.forceColorCrtc ? "_Forced" : "");
                         }));

TEST_F(LocalConsoleTest, MonochromeIgnoresColoursOnly) {
  Video().videoMode = 7;
  // The fixture started the console in a colour mode; a new one is needed to take up mode 7.
  console() = LocalConsole{};
  console().InitLocalConsole(run().session.forceColorCrtc);
  // For "A" the colours 31 and 44 are passed over and bright alone counts: 7 + 8 is 0x0F. For "B"
  // the reset takes bright away, and blink and reverse together make 0xF0.
  Echo(Esc("[1;31;44mA") + Esc("[0;5;7mB"));
  ExpectText(1, 1, "A", 0x0F);
  ExpectText(1, 2, "B", 0xF0);
}

TEST_F(LocalConsoleTest, WindowClipsPositionsTextAndScrolling) {
  // Three marks just outside the window set below, above it and on either side, which none of the
  // later steps may touch.
  Video().Put(4, 12, '#', 0x1F);
  Video().Put(6, 9, '<', 0x1F);
  Video().Put(6, 21, '>', 0x1F);
  console().SetLocalWindow(-1, 10, 5, 20, 8);
  EXPECT_EQ(console().state().cursorRow, 5);
  EXPECT_EQ(console().state().cursorCol, 10);
  // Positions count from the window's corner: row 2 is 5 + 2 - 1 = 6 and column 3 is 10 + 3 - 1 =
  // 12.
  Echo(Esc("[2;3H"));
  EXPECT_EQ(console().state().cursorRow, 6);
  EXPECT_EQ(console().state().cursorCol, 12);
  Echo(Esc("[30;90H"));
  EXPECT_EQ(console().state().cursorRow, 8);
  EXPECT_EQ(console().state().cursorCol, 20);
  // Columns 10 to 20 hold eleven characters, so "L" wraps to the next row at column 10, not at
  // column 1.
  Echo(Esc("[H") + "abcdefghijkLM");  // 11 columns wide
  ExpectText(5, 10, "abcdefghijk", 7);
  ExpectText(6, 10, "LM", 7);
  // Row 4 of the window is screen row 8, its last. The line feed scrolls the window alone, which
  // brings "LM" from row 6 to row 5.
  Echo(Esc("[4;1H\n"));  // from the window's bottom row
  ExpectText(5, 10, "LM         ", 7);
  Echo("\n");
  ExpectText(5, 10, "           ", 7);
  ExpectText(4, 12, "#", 0x1F);
  ExpectText(6, 9, "<", 0x1F);
  ExpectText(6, 21, ">", 0x1F);
  // Clearing fills with the attribute in force, here a blue background: 0x17.
  Echo(Esc("[44m"));
  console().LocalClear();
  ExpectText(5, 10, "           ", 0x17);
  ExpectText(4, 12, "#", 0x1F);
  ExpectText(6, 9, "<", 0x1F);
  ExpectText(6, 21, ">", 0x1F);
}

// The position saved, row 5 and column 5, also lies inside the new window, so clamping would not
// hide a stale one. The restore has to go to the new window's corner instead.
TEST_F(LocalConsoleTest, WindowAlsoHomesSavedPosition) {
  Echo(Esc("[5;5H") + Esc("[s"));
  console().SetLocalWindow(-1, 3, 2, 40, 10);
  Echo(Esc("[4;4H") + Esc("[u"));
  EXPECT_EQ(console().state().cursorRow, 2);
  EXPECT_EQ(console().state().cursorCol, 3);
}

// The two groups are in different orders: the arguments go left, top, right, bottom, the expected
// bounds top, left, bottom, right.
struct WindowCase {
  int16_t left, top, right, bottom;
  int16_t winTop, winLeft, winBottom, winRight;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  PrintFields(os, "left", c.left, "top", c.top, "right", c.right, "bottom", c.bottom, "winTop",
              c.winTop, "winLeft", c.winLeft, "winBottom", c.winBottom, "winRight", c.winRight);
}

class SetWindowTest : public LocalConsoleTest, public ::testing::WithParamInterface<WindowCase> {};

// A window that is refused leaves the bounds from start-up, rows 1 to 24 and columns 1 to 80. A
// left of -1 asks for the whole screen, the status row included, so its bottom is 25.
TEST_P(SetWindowTest, AcceptsOnlyWindowsOnTheScreen) {
  const WindowCase& c = GetParam();
  console().SetLocalWindow(-1, c.left, c.top, c.right, c.bottom);
  EXPECT_EQ(console().state().winTop, c.winTop);
  EXPECT_EQ(console().state().winLeft, c.winLeft);
  EXPECT_EQ(console().state().winBottom, c.winBottom);
  EXPECT_EQ(console().state().winRight, c.winRight);
  EXPECT_EQ(console().state().cursorRow, c.winTop);
  EXPECT_EQ(console().state().cursorCol, c.winLeft);
}

INSTANTIATE_TEST_SUITE_P(Windows, SetWindowTest,
                         ::testing::Values(WindowCase{-1, 1, 1, 1, 1, 1, 25, 80},  // whole screen
                                           WindowCase{1, 1, 80, 25, 1, 1, 25, 80},
                                           WindowCase{5, 3, 5, 3, 3, 5, 3, 5},
                                           WindowCase{6, 1, 5, 24, 1, 1, 24, 80},    // left > right
                                           WindowCase{1, 9, 80, 8, 1, 1, 24, 80},    // top > bottom
                                           WindowCase{1, 1, 81, 24, 1, 1, 24, 80},   // too wide
                                           WindowCase{1, 1, 80, 26, 1, 1, 24, 80},   // too tall
                                           WindowCase{0, 1, 80, 24, 1, 1, 24, 80},   // off the left
                                           WindowCase{1, 0, 80, 24, 1, 1, 24, 80}),  // off the top
                         NamedBy([](const WindowCase& c) {
                           // A test name cannot hold a minus sign, and left may be -1, so the
                           // numbers are turned into names.
                           return "Left" + NumberName(c.left) + "_Top" + NumberName(c.top) +
                                  "_Right" + NumberName(c.right) + "_Bottom" + NumberName(c.bottom);
                         }));

TEST_F(LocalConsoleTest, PageSelectsOffsetAndNeverWritesOutsideVideoMemory) {
  // A page of 160 bytes is one row long, so page 1 starts at row 2, and its first cell can be
  // looked at within the memory kept.
  Video().pageSize = 160;
  console().SetLocalWindow(1, 1, 1, 80, 24);
  Echo("P");
  ExpectText(2, 1, "P", 7);
  // Puts the usual page size back and clears the cells, so that the last check can compare with an
  // untouched memory.
  Video() = VideoMemory{};
  console().SetLocalWindow(3, 1, 1, 80, 24);  // page 3 lies past the one page kept
  // Printing, both kinds of erasing and line feeds all have to leave the memory alone when the
  // page lies outside it.
  Echo("beyond" + Esc("[K") + Esc("[J") + "\n\n");
  EXPECT_EQ(Video().cells, VideoMemory{}.cells);
}

struct ReportCase {
  int16_t row, col;
  const char* reply;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  PrintFields(os, "row", c.row, "col", c.col, "reply", c.reply);
}

class CursorReportTest : public LocalConsoleTest,
                         public ::testing::WithParamInterface<ReportCase> {};

TEST_P(CursorReportTest, TwoDigitsEach) {
  EXPECT_EQ(CursorReport(GetParam().row, GetParam().col), GetParam().reply);
}

// Each number is sent as its last two digits, with a leading zero where needed: 125 becomes 25 and
// 107 becomes 07.
INSTANTIATE_TEST_SUITE_P(Replies, CursorReportTest,
                         ::testing::Values(ReportCase{1, 1, "\x1b[01;01R"},
                                           ReportCase{5, 10, "\x1b[05;10R"},
                                           ReportCase{24, 80, "\x1b[24;80R"},
                                           ReportCase{125, 107, "\x1b[25;07R"}),
                         NamedBy([](const ReportCase& c) {
                           return "Row" + std::to_string(c.row) + "_Col" + std::to_string(c.col);
                         }));

// Whatever bytes arrive, the cursor stays in the window, its cell offset agrees with it, and
// nothing outside the window changes.
TEST_F(LocalConsoleTest, RandomBytesStayInsideTheWindow) {
  // ESC, "[" and ";" are in here more than once, so that they are drawn more often and more
  // complete sequences come about.
  const std::string interesting = "\x1b\x1b[[[;;0123456789?HfABCDsuJKmnh\a\b\t\n\r\f";
  std::mt19937 random(1989);
  for (int window = 0; window < 4; ++window) {
    Reset();
    // A pattern that changes from byte to byte and starts again after 256, so that a stray write
    // outside the window is likely to differ from what was there.
    for (int i = 0; i < VideoMemory::kPageSize; ++i) Video().cells[i] = static_cast<uint8_t>(i);
    const VideoMemory before = Video();
    // The window shrinks from round to round: first columns 1 to 80 and rows 1 to 24, in the last
    // round columns 22 to 65 and rows 10 to 21.
    const int16_t left = static_cast<int16_t>(1 + window * 7);
    const int16_t top = static_cast<int16_t>(1 + window * 3);
    console().SetLocalWindow(-1, left, top, static_cast<int16_t>(80 - window * 5),
                             static_cast<int16_t>(24 - window));
    for (int i = 0; i < 50000; ++i) {
      const uint8_t c = random() % 2
                            ? static_cast<uint8_t>(interesting[random() % interesting.size()])
                            : static_cast<uint8_t>(random());
      PutChar(c);
      // Checked after each byte and fatal, so that the first byte that leads the cursor astray is
      // the one reported.
      ASSERT_GE(console().state().cursorRow, console().state().winTop) << "byte " << i;
      ASSERT_LE(console().state().cursorRow, console().state().winBottom) << "byte " << i;
      ASSERT_GE(console().state().cursorCol, console().state().winLeft) << "byte " << i;
      ASSERT_LE(console().state().cursorCol, console().state().winRight) << "byte " << i;
      // The offset is kept beside row and column; if they drifted apart, text would be stored
      // somewhere other than at the cursor.
      ASSERT_EQ(console().state().screenOffset,
                VideoMemory::Offset(console().state().cursorRow, console().state().cursorCol));
    }
    // Goes over the whole screen, the status row included. Cells inside the window may hold
    // whatever the bytes have drawn, so they are skipped.
    for (int row = 1; row <= VideoMemory::kRows; ++row)
      for (int col = 1; col <= VideoMemory::kColumns; ++col) {
        const bool inside = row >= console().state().winTop && row <= console().state().winBottom &&
                            col >= console().state().winLeft && col <= console().state().winRight;
        if (inside) continue;
        ASSERT_EQ(Video().Char(row, col), before.Char(row, col)) << row << "," << col;
        ASSERT_EQ(Video().Attr(row, col), before.Attr(row, col)) << row << "," << col;
      }
  }
}

}  // namespace
