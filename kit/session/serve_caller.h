#pragma once

// Runs the program's entry with the door's own ends installed in the run, and gives its
// exit code. An unexpected failure of the program
// itself (an exception no routine handled) reaches the error trap as a program error, so
// nothing is written back and the caller's line and the sysop's screen are put in order.
int ServeCaller(void (*entry)());
