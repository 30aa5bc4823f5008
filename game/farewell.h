#pragma once

// The farewell; ends the program through DoorShutdown, writing the player back.
[[noreturn]] void ReturnToLord();
