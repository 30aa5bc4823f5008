/*
 * Drives a private tmux server by running the tmux client once per call and reading what it
 * prints. The calls all go through Tmux, which names the object's socket, so they reach the same
 * server. Start has to come first, because it creates the session that the captures, queries and
 * keys act on. Keys are sent without waiting for the program's reaction, so a test follows them
 * with WaitFor or WaitForText.
 */
#include "tests/support/tmux_screen.h"

#include <unistd.h>

#include <atomic>

#include "tests/support/poll_until.h"

TmuxScreen::TmuxScreen() {
  static std::atomic<int> count{0};
  // The process id separates test programs running at once, and the counter separates screens
  // within one: the second screen of process 1200 gets gorswald-test-1200-1.
  socket_ = "gorswald-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

TmuxScreen::~TmuxScreen() { Tmux({"kill-server"}); }

ProgramRun TmuxScreen::Tmux(const std::vector<std::string>& arguments) const {
  // Without TMUX removed, tmux would refuse to nest when the tests themselves run inside it. The
  // first -u belongs to env, the second is tmux's own for UTF-8.
  std::vector<std::string> argv = {"env", "-u",    "TMUX", "tmux",     "-u",
                                   "-L",  socket_, "-f",   "/dev/null"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgram(argv, "");
}

bool TmuxScreen::Quietly(const std::vector<std::string>& arguments) const {
  const ProgramRun run = Tmux(arguments);
  return run.status == 0 && run.output.empty();
}

bool TmuxScreen::Start(const std::string& command, int columns, int rows,
                       const std::string& dir) const {
  std::vector<std::string> arguments = {"new-session",           "-d", "-x",
                                        std::to_string(columns), "-y", std::to_string(rows)};
  if (!dir.empty()) arguments.insert(arguments.end(), {"-c", dir});
  arguments.push_back(command);
  return Quietly(arguments);
}

bool TmuxScreen::Resize(int columns, int rows) const {
  return Quietly({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::string TmuxScreen::Capture(PaneLook look) const {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  if (look != PaneLook::kText) arguments.push_back("-e");
  if (look == PaneLook::kColoursInFull) arguments.push_back("-N");
  return Tmux(arguments).output;
}

std::string TmuxScreen::Query(const std::string& format) const {
  return Tmux({"display-message", "-p", format}).output;
}

bool TmuxScreen::SendKeys(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {"send-keys"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return Quietly(command);
}

// With -l the text "Enter" is typed as five letters; Press leaves it out, so there "Enter" is the
// key.
bool TmuxScreen::Type(const std::string& text) const { return SendKeys({"-l", text}); }

bool TmuxScreen::Press(const std::string& key) const { return SendKeys({key}); }

bool TmuxScreen::Answer(const std::string& line) const { return Type(line) && Press("Enter"); }

std::optional<std::string> TmuxScreen::WaitFor(const std::function<bool(const std::string&)>& done,
                                               PaneLook look, int limitSeconds) const {
  std::string pane;
  // Each capture is stored before it is tested, so the one returned is the very one that passed.
  if (PollUntil([&] { return done(pane = Capture(look)); }, limitSeconds)) return pane;
  return std::nullopt;
}

std::optional<std::string> TmuxScreen::WaitForText(const std::string& text,
                                                   int limitSeconds) const {
  return WaitFor([&text](const std::string& pane) { return pane.find(text) != std::string::npos; },
                 PaneLook::kText, limitSeconds);
}
