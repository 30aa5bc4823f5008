#pragma once

#include <ostream>
#include <string>

// gorswald --check: walks what start-up reads for the command tail (VORNIK.DAT, the
// directories, INFO.<node>, NODE<node>.DAT, PLAYER.DAT and the caller's record, the line
// to the caller, where VORNIK.ERR goes) with start-up's own readers, and changes nothing:
// the file system installed must be a ReadOnlyFileSystem. One line per item: OK and what
// was found, or what is wrong, where, the system's error and the fix. Answers 0 when all is
// well, 1 otherwise.
int CheckStartup(const std::string& commandTail, std::ostream& out);
