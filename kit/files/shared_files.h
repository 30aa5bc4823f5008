#pragma once

#include <functional>
#include <string>

#include "platform/files.h"

// 1 when an ordinary (not hidden, not a directory) file of that name exists.
int16_t FileExists(const std::string& path);

// Opens a file with sharing allowed, waiting out refusals as the error trap decides.
FileHandle OpenShared(const std::string& path, OpenMode mode);

// Runs one try again while the error trap asks; the try takes its own failure to the trap
// and answers whether it succeeded. True once one did.
bool RepeatWhileTrapAsks(const std::function<bool()>& attempt);
// The same for one file operation answering 0 or a DOS error number, its failure taken to
// the trap, as OpenShared does for an opening.
bool RetryWhileTrapAsks(const std::function<int()>& operation);

// File operations that take a failure to the error trap. A read is tried again while the
// trap waits a refusal out; a close goes on behind it.
std::string ReadTextLine(FileHandle file);
// Like ReadTextLine, but the end of the file answers false instead of failing.
bool ReadTextLineUntilEnd(FileHandle file, std::string* line);
void CloseFile(FileHandle file);
