#include "kit/screen/screen_output.h"

#include <charconv>

#include "kit/line/serial_link.h"
#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "lord/number_text.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {

constexpr char kEsc = 27;
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// To write a text: the local console first, then the caller.
void Write(std::string_view text) {
  EchoLocally(text);
  CommSendString(text);
}

bool SameAsCurrent(int16_t fore, int16_t back, int16_t blink) {
  return fore == run().session.curFore && back == run().session.curBack &&
         blink == run().session.curBlink;
}

// The colour of a backtick code's character; -1 when it has none.
int BacktickColor(char code) {
  if (code >= '1' && code <= '9') return code - '0';
  switch (code) {
    case '0':
      return 10;
    case '!':
      return 11;
    case '@':
      return 12;
    case '#':
      return 13;
    case '$':
      return 14;
    case '%':
      return 15;
    default:
      return -1;
  }
}

}  // namespace

void SetCallerScrollRegion() {
  CommSendString("\x1b[1;24r");
  CommSendString("\x1b[?6h");
  run().output.scrollRegionSet = true;
}

void RestoreCallerTerminal() {
  if (!run().output.scrollRegionSet) return;
  run().output.scrollRegionSet = false;
  std::string reset = std::string(1, kEsc) + "[r" + kEsc + "[?6l";
  // In ANSI mode start-up sets the colour right after the scrolling region; a plain
  // session is never sent one.
  if (run().session.ansiMode == 1) reset += std::string(1, kEsc) + "[0m";
  // Both resets home the cursor: it goes back to the start of the row below the last text
  // (the local console's cursor is the caller's), where the board's next text belongs.
  const LocalConsole::State& local = console().state();
  const int row = local.cursorCol == local.winLeft ? local.cursorRow : local.cursorRow + 1;
  reset += std::string(1, kEsc) + "[" + std::to_string(row) + ";1H";
  CommSendParting(reset);
}

void ClearScreen() {
  console().LocalClear();
  // ANSI-BBS terminals home the cursor on ESC[2J; xterm-like ones need ESC[H as well.
  CommSendString(run().session.ansiMode == 1 ? "\x1b[2J\x1b[H" : "\f");
}

// The local console moves its own cursor as it takes the sequence in.
void MoveCursor(int16_t row, int16_t column) {
  // Six characters hold any 16-bit number.
  char move[16] = "\x1b[";
  char* end = std::to_chars(move + 2, move + 8, row).ptr;
  *end++ = ';';
  end = std::to_chars(end, end + 6, column).ptr;
  *end++ = 'H';
  const std::string_view sequence(move, static_cast<size_t>(end - move));
  CommSendString(sequence);
  EchoLocally(sequence);
}

void SetColor(int16_t fore, int16_t back, int16_t blink) {
  run().session.curFore = fore;
  run().session.curBack = back;
  run().session.curBlink = blink;
  if (run().session.ansiMode == 1) Write(AnsiColor(fore, back, blink));
}

std::string AnsiColor(int16_t fore, int16_t back, int16_t blink) {
  std::string sequence = std::string(1, kEsc) + "[";
  if (blink != run().output.sentBlink) {
    sequence += blink == 1 ? "0;5;" : "0;";
    run().output.sentBlink = blink;
  }
  if (fore >= 8) {
    sequence += "1;";
  } else if (sequence.find("0;") == std::string::npos) {
    sequence += "0;";
  }
  if (back != run().output.sentBack) {
    sequence += "4" + std::to_string(kAnsiDigit[back & 7]) + ";";
    run().output.sentBack = back;
  }
  // Colours outside the sixteen have no foreground part (pipe codes never ask for them).
  if (fore >= 0 && fore <= 15) sequence += "3" + std::to_string(kAnsiDigit[fore & 7]) + "m";
  return sequence;
}

// What a line needs after `text` to end it with CR LF.
std::string_view LineEnd(std::string_view text) {
  if (text.empty()) return " \r\n";
  if (text.ends_with("\r\n")) return "";
  if (text.back() == '\r') return "\n";
  if (text.back() == '\n') return "\r";
  return "\r\n";
}

void WriteColored(int16_t fore, int16_t back, int16_t blink, std::string_view text,
                  int16_t newline) {
  bool keep = fore == 0 && back == 0 && blink == 0;
  if (!keep && !SameAsCurrent(fore, back, blink)) SetColor(fore, back, blink);
  if (text == "\b") return Write("\b \b");
  Write(text);
  const std::string_view end = newline == 1 ? LineEnd(text) : "";
  if (!end.empty()) Write(end);
}

// A piece of a piped text; LORD's backtick codes in it (a coloured name) show in their own
// colours and then return to the piece's.
void WritePipedPiece(std::string_view piece) {
  if (piece.find('`') == std::string_view::npos) return Write(piece);
  std::string converted(piece);
  ConvertBacktickCodes(converted);
  Write(converted);
}

void WritePiped(std::string_view text, int16_t newline) {
  const int16_t fore = run().session.curFore, back = run().session.curBack,
                blink = run().session.curBlink;
  const size_t firstBar = text.find('|');
  if (firstBar == std::string_view::npos && text.find('`') != std::string_view::npos) {
    WritePipedPiece(text);
  } else {
    size_t bar = firstBar;
    if (bar == std::string_view::npos) {
      Write(text);
    } else {
      if (bar > 0) WritePipedPiece(text.substr(0, bar));
      while (bar != std::string_view::npos) {
        size_t close = text.find('|', bar + 1);
        // A bar without its partner within three characters ends the text.
        if (close == std::string_view::npos || close - bar > 3) break;
        int64_t code = ReadNumber(std::string(text.substr(bar + 1, close - bar - 1)));
        if (code >= 0 && code <= 15) SetColor(static_cast<int16_t>(code), 0, 0);
        size_t next = text.find('|', close + 1);
        std::string_view piece = text.substr(
            close + 1, next == std::string_view::npos ? std::string_view::npos : next - close - 1);
        if (!piece.empty()) WritePipedPiece(piece);
        bar = next;
      }
    }
    if (newline == 1) Write(run().session.crlf);
  }
  if (!SameAsCurrent(fore, back, blink)) SetColor(fore, back, blink);
}

void EchoLocally(std::string_view text) {
  const ConsoleReply reply = console().LocalEcho(text);
  for (int bell = 0; bell < reply.bells; ++bell) platform().speaker->Tone(kBellHertz, kBellTicks);
  if (!reply.toCaller.empty()) CommSendString(reply.toCaller);
}

void ConvertBacktickCodes(std::string& text) {
  size_t first = text.find('`');
  if (first == std::string::npos) return;
  size_t lastChar = text.find_last_not_of(' ');
  std::string out;
  int previous = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '`' || (i == lastChar && i != first)) {
      out += text[i++];
      continue;
    }
    char code = i + 1 < text.size() ? text[i + 1] : '\0';
    int color = BacktickColor(code);
    if (color < 0) color = previous;
    previous = color;
    if (run().session.ansiMode == 1) out += AnsiColor(static_cast<int16_t>(color), 0, 0);
    i += 2;
  }
  if (run().session.ansiMode == 1)
    out += AnsiColor(run().session.curFore, run().session.curBack, run().session.curBlink);
  text = out;
}
