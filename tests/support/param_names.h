#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

// Names and printouts for parameterized tests. A name is made of the case's values only,
// never of an address, so that it is the same in every build and ctest keeps it.

// A description as one identifier: its words capitalised and run together, other
// characters dropped ("the installer's pair" gives "TheInstallersPair").
std::string WordsName(std::string_view text);
// Bytes as one identifier that tells them apart: letters and digits as they are, every
// other byte spelled ("Space", "Cr", "Minus", "x7B"), joined by '_'; "Empty" for none,
// "Digits42" for digits alone.
std::string BytesName(std::string_view bytes);

// A number as an identifier: "42", "Minus1".
std::string NumberName(long long number);

// The name generator of a suite whose cases carry a `name`.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return WordsName(info.param.name);
  }
};

// The name generator of a suite of plain values (numbers, texts): their bytes spelled.
struct ByValue {
  template <class Value>
  std::string operator()(const ::testing::TestParamInfo<Value>& info) const {
    if constexpr (std::is_arithmetic_v<Value>) {
      return NumberName(info.param);
    } else {
      return BytesName(info.param);
    }
  }
};

// A name generator from a function of the case alone, for names made of several fields.
template <class MakeName>
auto NamedBy(MakeName makeName) {
  return [makeName](const auto& info) { return std::string(makeName(info.param)); };
}

// Prints "{label value, ...}" with GoogleTest's printers: texts quoted and escaped.
inline void PrintFieldList(std::ostream*) {}
template <class Value, class... Rest>
void PrintFieldList(std::ostream* os, const char* label, const Value& value, const Rest&... rest) {
  *os << label << ' ' << ::testing::PrintToString(value);
  if constexpr (sizeof...(rest) > 0) {
    *os << ", ";
    PrintFieldList(os, rest...);
  }
}
template <class... Fields>
void PrintFields(std::ostream* os, const Fields&... fields) {
  *os << '{';
  PrintFieldList(os, fields...);
  *os << '}';
}

// A text printed whole when short, else as its start and its length: some cases carry
// megabytes.
struct Abridged {
  std::string_view bytes;
};
void PrintTo(const Abridged& text, std::ostream* os);
