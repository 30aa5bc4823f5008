#pragma once

void ReadDropFile();
void ReadNodeFile();
void UpdateDropFile();
// Removes the temporary file of a rewrite that an end cut short; nothing when none is.
void RemoveDropFileTemp();
