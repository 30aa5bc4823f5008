/*
 * Picks the switches out of an upper-cased copy of the command tail, so their case does not
 * matter, and takes each value from the first place its switch is found.
 */
#include "kit/session/command_line.h"

#include "kit/session/door_session.h"

namespace {

bool Holds(const std::string& text, const char* name) {
  return text.find(name) != std::string::npos;
}

// The number of up to `width` digits from `at`; reading stops at anything else.
int16_t DigitsAt(const std::string& text, size_t at, size_t width) {
  // With a width of 2, "7 " gives 7 and "123" gives 12; without a digit the value is 0.
  int16_t value = 0;
  for (size_t i = at; i < text.size() && i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = static_cast<int16_t>(value * 10 + (text[i] - '0'));
  }
  return value;
}

}  // namespace

CommandTail ParseCommandTail(const std::string& raw) {
  CommandTail tail;
  tail.text = UpperCase(TrimLeft(raw));
  const std::string& t = tail.text;
  tail.forceColorCrtc = Holds(t, "/M") ? 1 : 0;
  tail.debugMode = Holds(t, "/DB") ? 1 : 0;
  if (size_t at = t.find("/N"); at != std::string::npos) tail.nodeNumber = DigitsAt(t, at + 2, 2);
  if (size_t at = t.find("/HS"); at != std::string::npos) tail.handshake = DigitsAt(t, at + 3, 1);
  if (size_t at = t.find("/CP"); at != std::string::npos) {
    tail.hasPath = true;
    std::string rest = t.substr(at + 3);
    size_t node = rest.find("/N");
    if (node != std::string::npos && node > 0) {
      tail.pathCut = true;
      tail.moduleDir = rest.substr(0, node - 1);
    }
  }
  return tail;
}
