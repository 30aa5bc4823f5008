#include "lord/number_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace {

// A written number taken apart: its digits without the point, and the count of them that
// stand before the point once the exponent is applied.
struct WrittenNumber {
  bool negative = false;
  std::string digits;
  int64_t pointAt = 0;
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

size_t TakeDigits(const std::string& text, size_t at, std::string* digits) {
  while (at < text.size() && IsDigit(text[at])) digits->push_back(text[at++]);
  return at;
}

// The exponent at `at`, if one is written there in full; it stops growing once it is far
// beyond any number that matters.
size_t TakeExponent(const std::string& text, size_t at, int64_t* exponent) {
  if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return at;
  size_t next = at + 1;
  bool negative = false;
  if (next < text.size() && (text[next] == '+' || text[next] == '-')) {
    negative = text[next] == '-';
    ++next;
  }
  if (next >= text.size() || !IsDigit(text[next])) return at;
  int64_t value = 0;
  while (next < text.size() && IsDigit(text[next])) {
    value = std::min<int64_t>(value * 10 + (text[next] - '0'), 1'000'000'000);
    ++next;
  }
  *exponent = negative ? -value : value;
  return next;
}

bool ParseNumber(const std::string& line, WrittenNumber* number) {
  size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
    number->negative = line[at] == '-';
    ++at;
  }
  at = TakeDigits(line, at, &number->digits);
  int64_t wholeDigits = static_cast<int64_t>(number->digits.size());
  if (at < line.size() && line[at] == '.') at = TakeDigits(line, at + 1, &number->digits);
  if (number->digits.empty()) return false;
  int64_t exponent = 0;
  TakeExponent(line, at, &exponent);
  number->pointAt = wholeDigits + exponent;
  return true;
}

// The digit at `index` of the number, 0 outside the digits written.
int DigitAt(const WrittenNumber& number, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(number.digits.size())) return 0;
  return number.digits[index] - '0';
}

// Whether the part after the point is above, at or below one half: 1, 0, -1.
int CompareFractionWithHalf(const WrittenNumber& number) {
  int first = DigitAt(number, number.pointAt);
  if (first != 5) return first > 5 ? 1 : -1;
  int64_t start = std::max<int64_t>(number.pointAt + 1, 0);
  for (int64_t i = start; i < static_cast<int64_t>(number.digits.size()); ++i) {
    if (number.digits[i] != '0') return 1;
  }
  return 0;
}

// The signed value of a magnitude, stopping at the nearest 64-bit limit.
int64_t Saturated(uint64_t magnitude, bool negative) {
  constexpr uint64_t kHigh = std::numeric_limits<int64_t>::max();
  if (magnitude > kHigh) {
    return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

std::string BareNumber(int64_t value) { return std::to_string(value); }

std::string SignedNumber(int64_t value) {
  return value >= 0 ? " " + std::to_string(value) : std::to_string(value);
}

int64_t ReadNumber(const std::string& line) {
  WrittenNumber number;
  if (!ParseNumber(line, &number)) return 0;
  size_t firstNonZero = number.digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return 0;
  // Twenty whole digits are beyond 64 bits whatever they are; nineteen fit unsigned.
  if (number.pointAt - static_cast<int64_t>(firstNonZero) > 19) {
    return Saturated(std::numeric_limits<uint64_t>::max(), number.negative);
  }
  uint64_t whole = 0;
  for (int64_t i = 0; i < number.pointAt; ++i) whole = whole * 10 + DigitAt(number, i);
  int half = CompareFractionWithHalf(number);
  if (half > 0 || (half == 0 && whole % 2 == 1)) ++whole;
  return Saturated(whole, number.negative);
}
