#pragma once

#include <cstdint>
#include <string>

// The single end of the program: saves the player and the drop file when writeBack is 1.
[[noreturn]] void DoorShutdown(int16_t writeBack);

// Logs the message to VORNIK.ERR, shows it locally, then DoorShutdown.
[[noreturn]] void FatalExit(const std::string& message, int16_t writeBack);

// Entered with a DOS error number whenever an operation fails. Ends the program, or waits
// a second, sets retryFlag and returns so that execution goes on behind the operation.
void ErrorTrap(int errorCode);
// From the trap's entry until it resumes (or through the end it makes).
bool ErrorTrapBusy();

// Carrier-loss handler: FatalExit "Carrier Lost!!, Terminating..." with writeBack 1.
[[noreturn]] void CarrierLost();

void RestoreLordDir();
