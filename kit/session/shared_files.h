#pragma once

#include <string>

#include "platform/files.h"

// 1 when an ordinary (not hidden, not a directory) file of that name exists.
int16_t FileExists(const std::string& path);

// Opens a file with sharing allowed, waiting out refusals as the error trap decides.
FileHandle OpenShared(const std::string& path, OpenMode mode, int recordLength = 0);

// File operations that take a refusal to the error trap and go on behind it.
std::string ReadTextLine(FileHandle file);
// Like ReadTextLine, but the end of the file answers false instead of failing.
bool ReadTextLineUntilEnd(FileHandle file, std::string* line);
void WriteText(FileHandle file, const std::string& text);
void CloseFile(FileHandle file);
