#include "kit/terminal/screen_output.h"

#include "kit/run/door_run.h"
#include "kit/run/door_session.h"
#include "kit/terminal/local_console.h"
#include "kit/terminal/serial_link.h"
#include "lord/number_text.h"

namespace {

constexpr char kEsc = 27;
constexpr int kAnsiDigit[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// To write a text: the local console first, then the caller.
void Write(const std::string& text) {
  LocalEcho(text);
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
  CommSendString(std::string(1, kEsc) + "[1;24r");
  CommSendString(std::string(1, kEsc) + "[?6h");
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
  const LocalConsole& console = run().console;
  const int row = console.cursorCol == console.winLeft ? console.cursorRow : console.cursorRow + 1;
  reset += std::string(1, kEsc) + "[" + std::to_string(row) + ";1H";
  CommSendParting(reset);
}

void ClearScreen() {
  LocalClear();
  // ANSI-BBS terminals home the cursor on ESC[2J; xterm-like ones need ESC[H as well.
  CommSendString(run().session.ansiMode == 1 ? std::string(1, kEsc) + "[2J" + kEsc + "[H"
                                             : std::string(1, '\f'));
}

// The local console moves its own cursor as it takes the sequence in.
void MoveCursor(int16_t row, int16_t column) {
  std::string move =
      std::string(1, kEsc) + "[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  CommSendString(move);
  LocalEcho(move);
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

void WriteColored(int16_t fore, int16_t back, int16_t blink, const std::string& text,
                  int16_t newline) {
  bool keep = fore == 0 && back == 0 && blink == 0;
  if (!keep && !SameAsCurrent(fore, back, blink)) SetColor(fore, back, blink);
  std::string out = text;
  if (text == "\b") {
    out = "\b \b";
  } else if (newline == 1) {
    if (text.empty()) {
      out = " \r\n";
    } else if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
    } else if (text.back() == '\r') {
      out += '\n';
    } else if (text.back() == '\n') {
      out += '\r';
    } else {
      out += "\r\n";
    }
  }
  Write(out);
}

// A piece of a piped text; LORD's backtick codes in it (a coloured name) show in their own
// colours and then return to the piece's.
void WritePipedPiece(const std::string& piece) {
  if (piece.find('`') == std::string::npos) return Write(piece);
  std::string converted = piece;
  ConvertBacktickCodes(converted);
  Write(converted);
}

void WritePiped(const std::string& text, int16_t newline) {
  const int16_t fore = run().session.curFore, back = run().session.curBack,
                blink = run().session.curBlink;
  const size_t firstBar = text.find('|');
  if (firstBar == std::string::npos && text.find('`') != std::string::npos) {
    WritePipedPiece(text);
  } else {
    size_t bar = firstBar;
    if (bar == std::string::npos) {
      Write(text);
    } else {
      if (bar > 0) WritePipedPiece(text.substr(0, bar));
      while (bar != std::string::npos) {
        size_t close = text.find('|', bar + 1);
        // A bar without its partner within three characters ends the text.
        if (close == std::string::npos || close - bar > 3) break;
        int64_t code = ReadNumber(text.substr(bar + 1, close - bar - 1));
        if (code >= 0 && code <= 15) SetColor(static_cast<int16_t>(code), 0, 0);
        size_t next = text.find('|', close + 1);
        std::string piece = text.substr(
            close + 1, next == std::string::npos ? std::string::npos : next - close - 1);
        if (!piece.empty()) WritePipedPiece(piece);
        bar = next;
      }
    }
    if (newline == 1) Write(run().session.crlf);
  }
  if (!SameAsCurrent(fore, back, blink)) SetColor(fore, back, blink);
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
