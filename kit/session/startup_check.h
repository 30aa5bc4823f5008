#pragma once

#include <ostream>
#include <string>

// gorswald --check: walks start-up's steps (startup.h) for the command tail and tells what
// each that reads something would find: the command line, VORNIK.DAT and the directories,
// INFO.<node>, NODE<node>.DAT, PLAYER.DAT and the caller's record, the line to the caller,
// and where VORNIK.ERR goes. It changes no file: the file system installed must be a
// ReadOnlyFileSystem. Under an emulator's drives it makes LORD's directory current, where
// gorsbridge starts the door, so that the rest is found as the door would find it. One
// line per item: OK and what was found, or what is wrong, where, the system's error and
// the fix. Answers 0 when all is well, 1 otherwise.
int CheckStartup(const std::string& commandTail, std::ostream& out);
