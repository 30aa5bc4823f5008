#pragma once

#include <string>

// The path as a DOS answer: "c:" and backslashes.
std::string DosForm(const std::string& linux_path);
std::string Upper(std::string text);
// Every occurrence of from in text replaced by to.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);
