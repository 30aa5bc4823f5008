/*
 * Runs a program in a detached tmux session and looks at it from outside, with one tmux client run
 * per call. The object holds only its socket name, which ties the calls to one server. Start
 * creates the session that Capture and Type need, and WaitFor repeats Capture until the screen
 * satisfies the test.
 */
#include "tests/tools/tmux_screen.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/tools/lord_test_support.h"

namespace {

std::vector<std::string> Tmux(const std::string& socket, std::vector<std::string> args) {
  // TMUX is unset so that tmux does not refuse to start a session from within another one.
  std::vector<std::string> argv = {"env", "-u", "TMUX", "tmux", "-L", socket, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

TmuxScreen::TmuxScreen() {
  static std::atomic<int> count{0};
  socket_ = "lordsim-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

TmuxScreen::~TmuxScreen() { RunProgram(Tmux(socket_, {"kill-server"}), ""); }

bool TmuxScreen::Start(const std::string& command) {
  return RunProgram(Tmux(socket_, {"new-session", "-d", "-x", "80", "-y", "25", command}), "")
             .status == 0;
}

std::string TmuxScreen::Capture(bool colours) const {
  std::vector<std::string> args = {"capture-pane", "-p"};
  // -N keeps each row's trailing blanks, which may carry a background colour.
  if (colours) args.insert(args.end(), {"-e", "-N"});
  return RunProgram(Tmux(socket_, args), "").output;
}

void TmuxScreen::Type(const std::string& keys) const {
  RunProgram(Tmux(socket_, {"send-keys", "-l", keys}), "");
}

bool TmuxScreen::WaitFor(const std::function<bool(const std::string&)>& done, bool colours,
                         int limitSeconds) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  // The pane is tested before the clock, so even a limit of 0 gets one capture.
  while (!done(Capture(colours))) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool TmuxScreen::WaitForText(const std::string& text, int limitSeconds) const {
  return WaitFor([&text](const std::string& pane) { return pane.find(text) != std::string::npos; },
                 false, limitSeconds);
}
