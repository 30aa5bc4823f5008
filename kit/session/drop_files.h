#pragma once

#include <string>

void ReadDropFile();
void ReadNodeFile();
void UpdateDropFile();
