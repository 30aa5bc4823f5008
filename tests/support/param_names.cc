/*
 * Turns test values into names and short printouts. WordsName falls back on BytesName when a text
 * has no letter, digit or underscore to keep, so it does not return an empty name.
 */
#include "tests/support/param_names.h"

#include <cctype>
#include <cstdio>

namespace {

std::string SpelledByte(unsigned char byte) {
  switch (byte) {
    case ' ':
      return "Space";
    case '\r':
      return "Cr";
    case '\n':
      return "Lf";
    case '\t':
      return "Tab";
    case '\b':
      return "Bs";
    case '\0':
      return "Nul";
    case 0x1B:
      return "Esc";
    case '-':
      return "Minus";
    case '+':
      return "Plus";
    case '.':
      return "Dot";
    case ':':
      return "Colon";
    case '/':
      return "Slash";
    case '\\':
      return "Backslash";
    default:
      char hex[4];
      std::snprintf(hex, sizeof hex, "x%02X", byte);
      return hex;
  }
}

}  // namespace

std::string WordsName(std::string_view text) {
  std::string name;
  bool wordStarts = true;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_') {
      name += static_cast<char>(wordStarts ? std::toupper(c) : c);
      // An apostrophe leaves this flag alone, so "installer's" stays one word, while other dropped
      // characters start a new one.
      wordStarts = false;
    } else if (c != '\'') {
      wordStarts = true;
    }
  }
  // "+-" leaves nothing, so it becomes "Plus_Minus".
  return name.empty() ? BytesName(text) : name;
}

std::string NumberName(long long number) {
  // Negating after the conversion to unsigned keeps the smallest long long well defined.
  return number < 0 ? "Minus" + std::to_string(-static_cast<unsigned long long>(number))
                    : std::to_string(number);
}

std::string BytesName(std::string_view bytes) {
  if (bytes.empty()) return "Empty";
  // Digits alone would read as GoogleTest's own case numbers.
  if (bytes.find_first_not_of("0123456789") == std::string_view::npos) {
    return "Digits" + std::string(bytes);
  }
  std::string name;
  bool lastSpelled = false;
  for (unsigned char c : bytes) {
    const bool plain = std::isalnum(c) || c == '_';
    // A separator stands on both sides of a spelled byte: "a b" gives "a_Space_b", while "ab"
    // stays "ab".
    if (!name.empty() && (lastSpelled || !plain)) name += '_';
    name += plain ? std::string(1, static_cast<char>(c)) : SpelledByte(c);
    lastSpelled = !plain;
  }
  return name;
}

void PrintTo(const Abridged& text, std::ostream* os) {
  // A text of 60 bytes prints whole; one of 61 prints its first 60 and then "... (61 bytes)".
  constexpr size_t kShown = 60;
  if (text.bytes.size() <= kShown) {
    *os << ::testing::PrintToString(std::string(text.bytes));
  } else {
    *os << ::testing::PrintToString(std::string(text.bytes.substr(0, kShown))) << "... ("
        << text.bytes.size() << " bytes)";
  }
}
