#pragma once

// Two pages about the module, each closed with a pause.
void ShowHelp();
