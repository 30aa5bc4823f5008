/*
 * Writes each finding as one line to the stream given at construction and counts the problems on
 * the way, so that the verdict's last line and its exit value rest on that count; an item not
 * checked leaves it alone.
 */
#include "kit/session/check_report.h"

void CheckReport::Ok(const std::string& item, const std::string& found) {
  out_ << item << ": OK, " << found << "\n";
}

void CheckReport::Problem(const std::string& item, const std::string& what,
                          const std::string& fix) {
  ++problems_;
  out_ << item << ": " << what << ". Fix: " << fix << "\n";
}

void CheckReport::NotChecked(const std::string& item, const std::string& because) {
  out_ << item << ": not checked, " << because << "\n";
}

int CheckReport::Verdict(int16_t node) {
  if (problems_ == 0) {
    out_ << "All is well: the module can start on node " << node << ".\n";
    return 0;
  }
  out_ << problems_ << (problems_ == 1 ? " problem" : " problems") << " found.\n";
  return 1;
}
