// ctest label: terminal

#include "platform/sysop_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/param_names.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux_screen.h"

namespace {

// For one word of a shell command; the text itself must hold no single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// A final newline adds no empty line, so "a\nb\n" gives two entries, while empty lines in between
// are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The parameters of every SGR sequence in `line` before `text`.
std::set<std::string> RenditionBefore(const std::string& line, const std::string& text) {
  // The parameters pile up over the line and a later reset removes none. "\x1b[1;32mGorsewald"
  // gives 1 and 32.
  std::set<std::string> params;
  const size_t end = line.find(text);
  // When no sequence is left, find returns npos, which is never below `end`, and the loop stops.
  // If the text is missing, `end` is npos itself and the whole line is searched.
  for (size_t at = line.find("\x1b["); at < end; at = line.find("\x1b[", at + 1)) {
    const size_t m = line.find('m', at);
    // Skips the escape and the bracket and stops before the m: for "\x1b[1;32m" at 0 the m is at
    // 6, so substr(2, 4) is "1;32".
    std::istringstream list(line.substr(at + 2, m - at - 2));
    for (std::string p; std::getline(list, p, ';');) params.insert(p);
  }
  return params;
}

// The probe program running in a tmux server of its own.
class ProbeTest : public ::testing::Test {
 protected:
  void Start(int width, int height) {
    // exec puts the probe in the shell's place, and the UTF-8 locale lets it show line glyphs and
    // accented letters.
    const std::string probe =
        "exec env LC_ALL=C.UTF-8 " + Quoted(CONSOLE_PROBE_BINARY) + " " + Quoted(keyLog_);
    ASSERT_TRUE(screen_.Start(probe, width, height));
    // Keys must wait until the probe has drawn its first screen.
    WaitFor("the probe's first screen", [&] { return Screen().find("Gorsewald") == 0; });
  }

  std::string Screen(PaneLook look = PaneLook::kText) { return screen_.Capture(look); }
  std::string Pane(const std::string& format) { return screen_.Query(format); }
  std::vector<std::string> LoggedKeys() { return Lines(ReadFileBytes(keyLog_)); }

  // Polls until `done` holds; fails after a generous limit.
  void WaitFor(const std::string& what, const std::function<bool()>& done) {
    ASSERT_TRUE(PollUntil(done, 30)) << "waiting for " << what << "\n" << Screen();
  }

  // Sends keys and waits for the probe to log one more key.
  std::string SendKey(const std::vector<std::string>& keys) {
    // Counted before sending, as a quick probe may log the key before the first poll. The new key
    // is then the line at this index.
    const size_t before = LoggedKeys().size();
    std::string named = "key";
    for (const std::string& key : keys) named += " " + key;
    EXPECT_TRUE(screen_.SendKeys(keys)) << named;
    // Stays empty if the wait runs out, so the comparison with the expected key fails too.
    std::string logged;
    WaitFor(named, [&] {
      const auto lines = LoggedKeys();
      if (lines.size() <= before) return false;
      logged = lines[before];
      return true;
    });
    return logged;
  }

 private:
  TempDir dir_;  // outlives the probe, which logs into it
  // Built from dir_, so it must stay declared after it.
  const std::string keyLog_ = dir_.path() + "/keys";

 protected:
  TmuxScreen screen_;
};

TEST_F(ProbeTest, ShowsGlyphsColoursAndCursor) {
  Start(80, 25);
  const auto plain = Lines(Screen());
  ASSERT_EQ(plain.size(), 25u);
  EXPECT_EQ(plain[1], "──────────");  // CP437 C4h
  // Nothing may follow "END": it fills columns 69 to 71, counted from 0, of the last row.
  EXPECT_EQ(plain[24].substr(69), "END");
  const auto coloured = Lines(Screen(PaneLook::kColours));
  const auto green = RenditionBefore(coloured[0], "Gorsewald");
  // A bright PC colour arrives as bold (1) plus the base colour, here green (32).
  EXPECT_TRUE(green.count("1") && green.count("32")) << coloured[0];
  const auto blink = RenditionBefore(coloured[2], "Blink");
  // Bold, blinking (5), red (31) on blue (44).
  EXPECT_TRUE(blink.count("1") && blink.count("5") && blink.count("31") && blink.count("44"))
      << coloured[2];
  const auto yellow = RenditionBefore(coloured[24], "END");
  EXPECT_TRUE(yellow.count("1") && yellow.count("33") && yellow.count("44")) << coloured[24];
  // Column 4 of row 2, counted from 0, with the cursor shown.
  EXPECT_EQ(Pane("#{cursor_x} #{cursor_y} #{cursor_flag}"), "4 2 1\n");
}

TEST_F(ProbeTest, RedrawsChangedCellsAndHidesCursor) {
  Start(80, 25);
  EXPECT_EQ(SendKey({"c"}), "63");
  // The key may be logged before the new picture reaches tmux, so the screen is polled separately.
  WaitFor("the change", [&] { return Screen().find("Changed") == 0; });
  const auto coloured = Lines(Screen(PaneLook::kColours));
  const auto white = RenditionBefore(coloured[0], "Changed");
  EXPECT_TRUE(white.count("1") && white.count("37")) << coloured[0];
  EXPECT_EQ(Lines(Screen())[1], "──────────");
  EXPECT_EQ(Pane("#{cursor_flag}"), "0\n");
}

TEST_F(ProbeTest, SmallTerminalShowsTopLeftAndResizeRedrawsAll) {
  Start(40, 10);
  const auto small = Lines(Screen());
  ASSERT_EQ(small.size(), 10u);
  EXPECT_EQ(small[1], "──────────");
  EXPECT_EQ(small[2], "Blink");
  ASSERT_TRUE(screen_.Resize(80, 25));
  WaitFor("the whole screen", [&] {
    const auto lines = Lines(Screen());
    // The sizes are checked first because the poll may catch a half-drawn screen, where lines[24]
    // may not exist and substr(69) would throw on a short row. 72 is 69 columns plus "END".
    return lines.size() == 25 && lines[24].size() == 72 && lines[24].substr(69) == "END";
  });
}

struct KeyCase {
  std::vector<std::string> sent;  // tmux send-keys arguments
  // Hex bytes as the probe logs them: one for a plain character, or 00 and a scan code for a
  // function or cursor key.
  const char* logged;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  PrintFields(os, "sent", c.sent, "logged", c.logged);
}

class ProbeKeyTest : public ProbeTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ProbeKeyTest, ArrivesAsPcKey) {
  Start(80, 25);
  EXPECT_EQ(SendKey(GetParam().sent), GetParam().logged);
}

// Enter and Ctrl-J both give 0d, Backspace and Ctrl-H both 08. In the F12 case SendKey returns the
// first key logged, so 7a proves that F12 itself logged nothing.
INSTANTIATE_TEST_SUITE_P(Keys, ProbeKeyTest,
                         ::testing::Values(KeyCase{{"F1"}, "00 3b"}, KeyCase{{"F10"}, "00 44"},
                                           KeyCase{{"Up"}, "00 48"}, KeyCase{{"Down"}, "00 50"},
                                           KeyCase{{"Left"}, "00 4b"}, KeyCase{{"Right"}, "00 4d"},
                                           KeyCase{{"Home"}, "00 47"}, KeyCase{{"End"}, "00 4f"},
                                           KeyCase{{"PPage"}, "00 49"}, KeyCase{{"NPage"}, "00 51"},
                                           KeyCase{{"IC"}, "00 52"}, KeyCase{{"DC"}, "00 53"},
                                           KeyCase{{"Enter"}, "0d"}, KeyCase{{"C-j"}, "0d"},
                                           KeyCase{{"BSpace"}, "08"}, KeyCase{{"C-h"}, "08"},
                                           KeyCase{{"Escape"}, "1b"}, KeyCase{{"A"}, "41"},
                                           KeyCase{{"-l", "é"}, "82"},    // CP437 82h
                                           KeyCase{{"F12", "z"}, "7a"}),  // F12 has no PC key
                         NamedBy([](const KeyCase& c) {
                           // Joins the keys with underscores, so {"F12", "z"} is told apart from a
                           // case that sends only one of them.
                           std::string name;
                           for (const std::string& key : c.sent) {
                             // "-l" only tells tmux to send the next word as it is.
                             if (key != "-l") name += (name.empty() ? "" : "_") + BytesName(key);
                           }
                           return name;
                         }));

TEST_F(ProbeTest, ToneRingsTheBell) {
  Start(80, 25);
  // Shows that the flag was clear beforehand, so the bell seen later comes from the key.
  EXPECT_EQ(Pane("#{window_bell_flag}"), "0\n");
  EXPECT_EQ(SendKey({"b"}), "62");
  WaitFor("the bell", [&] { return Pane("#{window_bell_flag}") == "1\n"; });
}

TEST_F(ProbeTest, DetachGivesTheTerminalBack) {
  Start(80, 25);
  EXPECT_EQ(SendKey({"q"}), "71");
  // This key logs two lines: its own code and then "restored", once the terminal has been given
  // back.
  WaitFor("the detach", [&] { return LoggedKeys().size() == 2; });
  EXPECT_EQ(LoggedKeys()[1], "restored");
  // The alternate screen has been left and the cursor is visible again.
  EXPECT_EQ(Pane("#{alternate_on} #{cursor_flag}"), "0 1\n");
  screen_.SendKeys({"x", "Enter"});
}

// Runs `body` in a child whose standard streams are pipes; returns its exit code and puts
// what it wrote in `written`.
int InChildOnPipes(const std::function<int()>& body, std::string& written) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Standard input is no terminal either and reads as its end at once.
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    // _exit skips the exit handlers and the stdio buffers copied from the parent, which could
    // otherwise put test output into the pipe.
    _exit(body());
  }
  // While the parent held its own write end, the read below would never see the end.
  close(out[1]);
  char buffer[256];
  // Reads to the end before waiting: a child that filled the pipe would block, and waitpid with
  // it.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal gives -1, which no body here returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SysopTerminalTest, UnattachedDoesNothing) {
  std::string written;
  const int code = InChildOnPipes(
      [] {
        SysopTerminal terminal;
        VideoMemory video;
        video.Put(1, 1, 'X', 0x0A);
        video.cursorShown = true;
        terminal.Present(video);
        terminal.Tone(3140, 1.25);
        terminal.Detach();
        const bool quiet = !SysopTerminal::Usable() && !terminal.Attached() &&
                           !terminal.KeyWaiting() && terminal.TakeKey().empty() &&
                           terminal.WaitFd() == -1;
        // Expectations failing in the child would not count in the parent, so the verdict travels
        // as the exit code.
        return quiet ? 0 : 1;
      },
      written);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(written, "");
}

TEST(SysopTerminalTest, AttachFailsOnUnknownTerminal) {
  std::string written;
  const int code = InChildOnPipes(
      [] {
        // Set in the child only, so the tests' own TERM is unchanged.
        setenv("TERM", "no-such-terminal-here", 1);
        SysopTerminal terminal;
        // The || binds tighter than the ?, so either a successful Attach or an attached state
        // gives 1.
        return terminal.Attach() || terminal.Attached() ? 1 : 0;
      },
      written);
  EXPECT_EQ(code, 0);
  // The failed attempt must not leave even a stray escape sequence behind.
  EXPECT_EQ(written, "");
}

}  // namespace
