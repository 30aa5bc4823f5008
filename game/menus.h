#pragma once

// The title screen and main menu; loops until the caller confirms quitting.
[[noreturn]] void MainMenu();
// The menu from which every activity is reached; returns on Q.
void HuntingMenu();
// "nAiL a KeY to cOnTiNuE" at row 24 and one key into lastKey.
void PauseForKey();
// "Really quit!?" over the main menu: Y leads to ReturnToLord, N returns.
void ConfirmQuit();
// The farewell; ends the program through DoorShutdown, writing the player back.
[[noreturn]] void ReturnToLord();
