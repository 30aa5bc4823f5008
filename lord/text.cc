/*
 * Cuts or pads text to a width and strips blanks from either end; only the space counts as a
 * blank, so a tab stays.
 */
#include "lord/text.h"

std::string FixedText(const std::string& text, size_t width) {
  std::string fixed = text.substr(0, width);
  fixed.resize(width, ' ');
  return fixed;
}

std::string TrimRight(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string TrimLeft(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}
