#pragma once

#include <string>
#include <vector>

// What a failed start-up can tell the sysop beyond its one-line message: where a file was
// looked for and what the system answered, where VORNIK.ERR went. Kept apart from the
// message, the log and the caller's line; the program prints the notes on standard error
// when that is the sysop's (after the sysop's terminal is given back).
// Only start-up's failures are noted: once it has finished, NoteForSysop notes nothing.
void NoteForSysop(const std::string& note);
void StartupFinished();
const std::vector<std::string>& SysopNotes();

// What the run could not use or did not write, at any time of it (a FIFO put where a file
// belongs, INFO.<node> left as it was): told at the end after start-up's notes, each once.
void NoteAtEnd(const std::string& note);
const std::vector<std::string>& EndNotes();

// A note on a file start-up needs: its Linux path and what keeps this user from it.
void NoteFileProblem(const std::string& what, const std::string& dosPath);
