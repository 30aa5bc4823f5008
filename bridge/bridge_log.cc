/*
 * Turns each message into one finished line of printable ASCII and flushes it, and tells from the
 * environment whether standard error is the stream systemd named.
 */
#include "bridge/bridge_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

std::string EscapedForLog(std::string_view bytes) {
  std::string escaped;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      escaped += c;
      continue;
    }
    // Backslash, x, two hex digits and the terminating zero: five characters, so ESC (27) becomes
    // \x1B.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    escaped += hex;
  }
  return escaped;
}

std::string LogTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void BridgeLog::Line(const std::string& text) {
  std::string line;
  if (stamped_) line = LogTime(std::time(nullptr)) + " ";
  line += "gorsbridge: " + EscapedForLog(text) + "\n";
  // One write a line: the doors write to the same log, and a sysop reads it line by line.
  out_ << line << std::flush;
}

bool StandardErrorIsTheJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  uintmax_t device = 0;
  uintmax_t inode = 0;
  // Catches text after the inode: "8:12345" converts two values and passes, "8:12345x" converts
  // three and is refused.
  char end = 0;
  if (stream == nullptr ||
      std::sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &end) != 2)
    return false;
  struct stat errors {};
  return fstat(STDERR_FILENO, &errors) == 0 && errors.st_dev == device && errors.st_ino == inode;
}
