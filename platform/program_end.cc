/*
 * Ends the run by stack unwinding, with exit code 0.
 */
#include "platform/program_end.h"

void EndProgram() { throw ProgramEnd{0}; }
