#pragma once

// The program's entry: brings the door up and runs the main menu. Never returns.
[[noreturn]] void GameEntry();
