#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

// Where the installer's answers and keys come from. Each read first flushes the screen's
// output, once the input side is ready, so a prompt is never shown before keys are taken.
class Console {
 public:
  virtual ~Console() = default;
  // One answer line without its end; nothing when input has ended.
  virtual std::optional<std::string> ReadLine() = 0;
  // One key press; nothing when input has ended.
  virtual std::optional<char> ReadKey() = 0;
  // Whether a typed line shows itself on the screen (a terminal's own echo).
  virtual bool EchoesLines() const = 0;
};

// Answers from a script or a pipe, one line each. A key is a line as well: its first
// character, or Enter for an empty line. A CR before the line's end is dropped.
class StreamConsole : public Console {
 public:
  StreamConsole(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

  std::optional<std::string> ReadLine() override;
  std::optional<char> ReadKey() override;
  bool EchoesLines() const override { return false; }

 private:
  std::istream& in_;
  std::ostream& out_;
};
