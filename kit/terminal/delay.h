#pragma once

// Brings the sysop's view of the local screen up to date, the watchers' too.
void RefreshLocalScreen();

// Puts the sysop's terminal to use, once; nothing when there is none.
void AttachSysopTerminal();

// The same, unless the session is a FOSSIL one, whose standard streams are the caller's.
// Before the drop file is read the session counts as local.
void AttachSysopTerminalUnlessFossil();

// A pause of the door's: the local screen is brought up to date first.
void Delay(int milliseconds);

// Waits at most `milliseconds` for the caller to send something; returns early when they
// do (or a signal arrives). The local screen is brought up to date first.
void WaitForCaller(int milliseconds);
