#pragma once

#include <span>

#include "lord/command_tail.h"

// Brings the door up for one caller; ends the program itself on any failure.
void DoorStartup();

// Start-up's steps, in their order. DoorStartup runs each with the parsed command tail;
// the configuration check (startup_check.h) walks the same list and tells what each step
// that reads something would find. It runs the step itself for the command line, the drop
// file, the node file and the player, VORNIK.DAT's reading in its parts; the caller's
// line it does not open and the node's lock it only looks at (startup_check.cc says how).
enum class StartupStepId {
  kLocalScreen,    // the record's texts, the local screen and its console
  kBanner,         // the door's name checked, the banner and a second to read it
  kCommandLine,    // the module's directory and the node from the tail
  kWatch,          // the node socket
  kNodeLock,       // the node's lock: one door per node
  kConfig,         // VORNIK.DAT, and PLAYER.DAT in LORD's directory
  kDropFile,       // INFO.<node>
  kSysopTerminal,  // the sysop's terminal, unless the standard streams are the caller's
  kNodeFile,       // NODE<node>.DAT
  kPlayer,         // the caller's record in PLAYER.DAT, matched with the drop file's name
  kCallerLine,     // the caller's line and the ANSI question
  kFirstScreen,    // the first screen and the status row
  kModuleDir,      // the module's directory made current
};
struct StartupStep {
  StartupStepId id;
  void (*run)(const CommandTail& tail);
};
std::span<const StartupStep> StartupSteps();
