#pragma once

// Installs the door's own error trap, fatal exit and shutdown in the run (ErrorTrap,
// FatalExit and DoorShutdown in kit/state/run_ends.h reach them through it): ServeCaller does, as
// the run starts.
void InstallDoorEnds();
