#pragma once

// The signals that end a door from outside: SIGHUP when the caller's line drops, SIGTERM
// and SIGINT when the board or its sysop stops the program. A signal is only noted when it
// arrives, and a wake descriptor made readable so that no wait sleeps through it; the door
// acts on it as on a lost carrier, right after the operation in progress.
void InstallHangUpSignals();
bool HangUpSignalled();
// Readable from the first hang-up signal on; -1 before InstallHangUpSignals.
int HangUpWaitFd();
// One more descriptor for the handler to write a byte to (a driver's own wake pipe), or -1.
void SetHangUpAlsoWakes(int fd);
// What the handler does; so does the sysop's Ctrl-C when it comes as a key, and tests stand
// in for a signal with it. Once noted, a signal is kept for the rest of the process.
void NoteHangUp();
