#pragma once

#include <string>

#include "kit/session/check_ends.h"
#include "platform/file_access.h"

// The configuration check's words for what it finds, shared by its items.

std::string Quoted(const std::string& text);

// The file's problem in the system's words; "not found" when the system sees nothing wrong
// but start-up does (a hidden name, say).
std::string FileProblem(const std::string& dosPath, Access want);

// What a stop that names no file of its own means.
std::string StopProblem(const Stop& stop, const std::string& dosPath);

// A directory line of VORNIK.DAT too long for its field, and what the module reads of it.
std::string CutProblem(const std::string& line, const std::string& field);

// "<count> lines".
std::string Lines(int count);

// The lines of INFO.<node> that hold a number, as the check names them.
std::string NumberLines();

// How the check names a line of VORNIK.DAT.
std::string VornikLine(int number);
std::string LineOfVornik(int number);

// The fix for a directory too long for its field: a short link named `name` in /.
std::string ShortLinkFix(const std::string& line, const std::string& name);
