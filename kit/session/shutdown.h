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

// VORNIK.ERR: in the module's directory when the marker file VORNIK1.DAT is there, else the
// current one.
std::string ErrorLogPath();

// Where a dry run stopped: FatalExit's message, or the error code that reached the trap.
struct DryRunStop {
  std::string message;
  int errorCode = 0;
};
// In a dry run (the configuration check) FatalExit and ErrorTrap log, show, wait and end
// nothing: they throw DryRunStop.
void SetDryRun(bool on);

// Ends the run as a lost carrier does when a hang-up signal (SIGHUP, SIGTERM, SIGINT) has
// arrived, unless an end is already under way. Called where the door waits.
void ActOnHangUpSignal();
