#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/state/door_session.h"
#include "kit/state/run_ends.h"
#include "lord/player_dat.h"
#include "platform/clock.h"
#include "platform/files.h"

// The ends a sysop's key makes, as standard error tells them (gorsbridge logs them).
inline constexpr const char* kSysopReturned = "the sysop returned the caller to LORD (F3)";
inline constexpr const char* kSysopHungUp = "the sysop hung up (F4)";
// A caller who chose to leave, told before the farewell's pause: a hang-up during it
// changes nothing of how the visit ended.
inline constexpr const char* kCallerQuit = "the caller quit";

// What a floor or a layer above keeps in the run (the local console, the game's gear and
// choices); the run only holds it, so that it goes with the run.
struct RunPart {
  virtual ~RunPart() = default;
};

// Everything one run of the door holds: made fresh for each run (the program's main, each
// test) and reached through run(). Nothing of it outlives the run.
struct DoorRun {
  DoorSession session;
  PlayerRecord player;  // the caller's record
  // The PLAYER.DAT it was read from, the only one it is saved to; none before it is read.
  std::optional<FileIdentity> playerFile;
  bool playerSaved = false;  // the save at the end went into it

  // INFO.<node>'s record and name lines as start-up read them: the rewrite at the end goes
  // only into a drop file that still holds them (none before it is read).
  struct DropOwner {
    std::string recordLine;
    std::string nameLine;
  };
  std::optional<DropOwner> dropOwner;
  bool dropFileRewritten = false;  // the rewrite at the end is done (or left to LORD)

  // The local console (kit/screen/local_console.h), made there on first use.
  std::unique_ptr<RunPart> console;

  // Screen output: what AnsiColor last put into a sequence, and whether the caller's
  // scrolling region is set.
  struct Output {
    int16_t sentBlink = 0;
    int16_t sentBack = 0;
    bool scrollRegionSet = false;
  } output;

  // The serial link: the carrier-lost handler waits to run once.
  bool carrierHandlerArmed = false;

  // The error trap and the ends of the run, as the run starts installs them (run_ends.h).
  const RunEnds* ends = nullptr;
  struct Trap {
    bool busy = false;       // from the trap's entry until it resumes
    bool ending = false;     // an end has begun: a hang-up signal changes nothing
    std::string logPending;  // the log FatalExit is writing to, until the line is in
    std::string endMessage;  // how a fatal end or the sysop ended the visit, told at the end
    std::string unlogged;    // that line, where VORNIK.ERR could not take it, and why
    bool hungUp = false;     // the end is a hang-up's, which no check of the set-up explains
  } trap;

  // Tells whoever started the door how its visit ends, as soon as that is known; the
  // program's main puts it on standard error when that is the sysop's. None in tests.
  std::function<void(const std::string& message)> tellEnd;

  // What start-up has to tell the sysop, until start-up is over; and what any later part
  // of the run does (a file it could not use, one it left as it was).
  struct Notes {
    bool finished = false;
    std::vector<std::string> lines;
    std::vector<std::string> atEnd;
  } sysopNotes;

  // The temporary file of a drop file rewrite under way: whatever ends the run removes it.
  std::string pendingTemp;

  // When the watched node last had a key (from the start of watching); turned into seconds
  // only for a watcher.
  LocalTime lastInput;

  // Made by the layer above on first use.
  std::unique_ptr<RunPart> above;
};

namespace run_binding {
// The run the innermost RunScope bound; none outside every scope.
extern DoorRun* bound;
[[noreturn]] void NoRun();
}  // namespace run_binding

// The run under way: the one bound by the innermost RunScope. There is always one while
// the kit runs; reaching for none is a fault of the program and ends it. Inline: the kit
// reaches for it at every character it renders.
inline DoorRun& run() {
  if (run_binding::bound == nullptr) run_binding::NoRun();
  return *run_binding::bound;
}

// Binds run() to a run for its lifetime.
class RunScope {
 public:
  explicit RunScope(DoorRun& run);
  ~RunScope();
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  DoorRun* previous_;
};
