#pragma once

#include <cstdint>
#include <string>

// VORNIK.ERR, where every fatal end is logged.

// In the module's directory when the marker file VORNIK1.DAT is there, else the current one.
std::string ErrorLogPath();

// What keeps this user from writing the log at that Linux path: the file's own problem, or
// when it is missing its directory's; empty when nothing does.
std::string LogProblem(const std::string& linuxPath);

// Appends the message, stamped with the time, and notes for the sysop where it went. When
// the end writes the player back, a log that cannot be opened must not stop that: the line
// is given up and noted. Every other end writes it through the error trap, which waits out
// a refusal.
void LogFatalEnd(const std::string& message, int16_t writeBack);

// When the run ends while its line was being logged: a note that VORNIK.ERR could not be
// written, where and why.
void NoteUnwrittenLog();
