#pragma once

// The title screen and main menu; loops until the caller confirms quitting.
[[noreturn]] void MainMenu();
// The menu from which every activity is reached; returns on Q.
void HuntingMenu();
// "Really quit!?" over the main menu: Y leads to ReturnToLord, N returns.
void ConfirmQuit();
