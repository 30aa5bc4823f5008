#pragma once

// The character's statistics as they stand now; waits for a key and returns.
void ShowStats();
// Moves gold between hand and bank until the player presses Q.
void BankMenu();
