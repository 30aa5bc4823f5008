#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The configuration check's report: one line per item, OK and what was found, or what is
// wrong and the fix, or why it was not checked; then the verdict.
class CheckReport {
 public:
  explicit CheckReport(std::ostream& out) : out_(out) {}
  void Ok(const std::string& item, const std::string& found);
  void Problem(const std::string& item, const std::string& what, const std::string& fix);
  void NotChecked(const std::string& item, const std::string& because);
  // The last line; 0 when all is well, 1 otherwise.
  int Verdict(int16_t node);

 private:
  std::ostream& out_;
  int problems_ = 0;
};
