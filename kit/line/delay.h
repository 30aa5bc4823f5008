#pragma once

// Brings the sysop's view of the local screen up to date, the watchers' too.
void RefreshLocalScreen();

// Before every wait of the door's: the local screen brought up to date and the caller handed
// what the link holds, so that a screen leaves in one piece.
void BeforeWait();

// A pause of the door's: the local screen is brought up to date first. A hang-up signal
// ends it at once (and then the run) unless an end is already under way.
void Delay(int milliseconds);

// Waits at most `milliseconds` for the caller to send something; returns early when they
// do (or a signal arrives). The local screen is brought up to date first.
void WaitForCaller(int milliseconds);
