#pragma once

// Brings the sysop's view of the local screen up to date.
void RefreshLocalScreen();

// Puts the sysop's terminal to use, once; nothing when there is none.
void AttachSysopTerminal();

// A pause of the door's: the local screen is brought up to date first.
void Delay(int milliseconds);
