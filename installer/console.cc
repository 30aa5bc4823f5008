/*
 * Reads answers and keys from a stream by whole lines, so whatever follows a key's first character
 * on its line is dropped.
 */
#include "installer/console.h"

std::optional<std::string> StreamConsole::ReadLine() {
  out_.flush();
  std::string line;
  if (!std::getline(in_, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<char> StreamConsole::ReadKey() {
  const std::optional<std::string> line = ReadLine();
  if (!line) return std::nullopt;
  return line->empty() ? '\r' : line->front();
}
