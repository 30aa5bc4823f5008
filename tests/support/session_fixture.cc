/*
 * Runs the door's code inside the test process, on a sample set-up in a temporary directory. SetUp
 * installs the fixture's fakes as the platform, and the script methods only append to wait.steps,
 * so a test queues its script before RunDoor or RunProgram starts the code that waits for keys.
 * The screen helpers then read platform().video, while SavedPlayer and ErrorLog read files;
 * TearDown discards both.
 */
#include "tests/support/session_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/entry.h"
#include "kit/files/player_record.h"
#include "kit/session/shutdown.h"
#include "kit/session/startup.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "platform/program_end.h"
#include "tests/support/video_rows.h"

// F1 gives the bytes 0 and 59, F10 gives 0 and 68. The zero needs the count constructor, as a
// plain "\0" literal would make an empty string.
std::string FKey(int number) { return std::string(1, '\0') + static_cast<char>(58 + number); }

void SessionTest::SetUp() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/gsXXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  root = pattern;
  lord = MakeSampleLord(root);
  startDir_ = std::filesystem::current_path();
  // LORD starts its modules in its own directory.
  std::filesystem::current_path(lord.lordDir);
  clock.Set(2026, 12, 22, 12, 0, 0);
  // As ServeCaller does for the program: a test may run any part of the kit on its own.
  InstallDoorEnds();

  // The platform gets the addresses of fixture members, so TearDown has to reset it before they
  // are destroyed.
  InstallPlatform({.files = &files,
                   .clock = &clock,
                   .keyboard = &keyboard,
                   .speaker = &speaker,
                   .display = &display,
                   .inputWait = &wait,
                   .fossil = &fossil,
                   .serial = &serial});

  wait.keyboard = &keyboard;
  wait.clock = &clock;
  wait.onCallerBytes = [this](const std::string& bytes) { fossil.Receive(bytes); };
  wait.onHangUp = [this] { fossil.carrier = false; };
}

void SessionTest::TearDown() {
  files.CloseAll();  // a test may have put a file system of its own in, now gone
  // Leaves the directory before deleting it; the working directory belongs to the whole process
  // and would affect later tests.
  std::filesystem::current_path(startDir_);
  std::filesystem::remove_all(root);
  platform() = Platform{};
}

// Only ProgramEnd counts as the program's end; any other exception passes through to the test.
bool SessionTest::RunProgram(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd&) {
    return true;
  }
  return false;
}

void SessionTest::StartKit() {
  run().session.doorName = FixedText("Gorsewald", 30);
  run().session.doorVersion = FixedText("v1.01", 10);
  run().session.commandTail = DefaultTail();
  DoorStartup();
  // Cleared after start-up, so a test's checks on fossil.sent see only its own output.
  fossil.sent.clear();
}

bool SessionTest::RunDoor(const std::string& commandTail) {
  run().session.commandTail = commandTail;
  return RunProgram([] { GameEntry(); });
}

std::string SessionTest::DefaultTail() const {
  return "/CP" + lord.igmDir + " /N" + std::to_string(lord.node);
}

// Call before the door starts. The answer, a cursor report for row 24, column 1, goes straight to
// the fossil and not into the script, so it is already waiting when the door asks.
void SessionTest::UseFossilCaller(bool answersAnsi) {
  InfoFile info;
  info.name = TrimRight(lord.players[0].playerName);
  info.comPort = 1;
  info.baudRate = 38400;
  info.driver = "FOSSIL";
  WriteInfoFile(lord.lordDir, lord.node, info);
  if (answersAnsi) fossil.Receive("\x1b[24;1R");
}

void SessionTest::Key(const std::string& key) {
  wait.steps.push_back({ScriptStep::Kind::kLocalKey, key, 0, {}});
}

// Splits at each character, so a function key's two bytes must go through Key to stay in one step.
void SessionTest::Keys(const std::string& eachChar) {
  for (char c : eachChar) Key(std::string(1, c));
}

void SessionTest::Caller(const std::string& bytes) {
  wait.steps.push_back({ScriptStep::Kind::kCallerBytes, bytes, 0, {}});
}

void SessionTest::Advance(int64_t milliseconds) {
  wait.steps.push_back({ScriptStep::Kind::kAdvance, {}, milliseconds, {}});
}

// The check runs later, during the door's wait: whatever it captures by reference must live until
// then.
void SessionTest::Check(std::function<void()> check) {
  wait.steps.push_back({ScriptStep::Kind::kCheck, {}, 0, std::move(check)});
}

void SessionTest::HangUp() { wait.steps.push_back({ScriptStep::Kind::kHangUp, {}, 0, {}}); }

std::string SessionTest::Row(int row) const { return RowText(platform().video, row); }

uint8_t SessionTest::Attr(int row, int column) const { return platform().video.Attr(row, column); }

// Searches row by row, so text that wraps onto the next row is not found.
bool SessionTest::ScreenHas(const std::string& text) const {
  for (int row = 1; row <= VideoMemory::kRows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

::testing::AssertionResult SessionTest::TextAt(int row, int column, const std::string& text,
                                               int attr) const {
  // Columns count from 1. Text running past the row's end is cut and so fails: "abc" at column 79
  // compares as two characters.
  std::string shown = Row(row).substr(static_cast<size_t>(column - 1), text.size());
  if (shown != text) {
    return ::testing::AssertionFailure()
           << "row " << row << " column " << column << " shows \"" << shown << "\", not \"" << text
           << "\" (row: \"" << Row(row) << "\")";
  }
  for (size_t i = 0; i < text.size(); ++i) {
    int found = Attr(row, column + static_cast<int>(i));
    if (found != attr) {
      return ::testing::AssertionFailure() << "row " << row << " column " << column + i
                                           << " has attribute " << found << ", not " << attr;
    }
  }
  return ::testing::AssertionSuccess();
}

PlayerRecord SessionTest::SavedPlayer() const {
  return ReadPlayers(lord.lordDir + "/PLAYER.DAT").at(0);
}

std::string SessionTest::ErrorLog() const {
  return ReadTextFile(lord.lordDir + "/VORNIK.ERR") + ReadTextFile(lord.igmDir + "/VORNIK.ERR");
}
