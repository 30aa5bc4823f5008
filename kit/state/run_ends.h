#pragma once

#include <cstdint>
#include <string>

// The error trap and the ends of the run, as the run holds them: installed when the run
// starts by the kit's top floor (the door's own by InstallDoorEnds, kit/session/shutdown.h;
// the configuration check puts its stops in instead). Every floor of the kit reaches them
// through the calls below, so no file below the shutdown calls up into it. A handler of an
// end does not return.
struct RunEnds {
  void (*errorTrap)(int errorCode);
  void (*fatalExit)(const std::string& message, int16_t writeBack);
  void (*doorShutdown)(int16_t writeBack);
};

// Entered with a DOS error number whenever an operation fails. Ends the program, or waits
// a second, sets retryFlag and returns so that execution goes on behind the operation.
void ErrorTrap(int errorCode);
// From the trap's entry until it resumes (or through the end it makes).
bool ErrorTrapBusy();

// Logs the message to VORNIK.ERR, shows it locally, then DoorShutdown.
[[noreturn]] void FatalExit(const std::string& message, int16_t writeBack);

// The single end of the program: saves the player and the drop file when writeBack is 1.
[[noreturn]] void DoorShutdown(int16_t writeBack);

// Carrier-loss handler: FatalExit "Carrier Lost!!, Terminating..." with writeBack 1.
[[noreturn]] void CarrierLost();

// The end of a caller who hung up before the record was loaded: FatalExit "Caller hung up
// during start-up!!, Terminating..." with writeBack 0, so nothing of LORD's is written.
[[noreturn]] void HungUpDuringStartup();

// Ends the run when a hang-up signal (SIGHUP, SIGTERM, SIGINT) has arrived, unless an end
// is already under way: as a lost carrier once the record is loaded, else as
// HungUpDuringStartup. Called where the door waits, and after each step of start-up.
void ActOnHangUpSignal();

// How the visit ends, told at once to whoever started the door (DoorRun::tellEnd).
void TellEnd(const std::string& message);
