#pragma once

// Whose terminal the program's own is: the sysop's, unless the session is a FOSSIL one,
// whose standard streams are the caller's.

// Puts the sysop's terminal to use, once (nothing when there is none), unless the session is
// a FOSSIL one. Before the drop file is read the session counts as local.
void AttachSysopTerminalUnlessFossil();
