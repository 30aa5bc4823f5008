#include "lord/command_tail.h"

#include "lord/text.h"

namespace {

bool Holds(const std::string& text, const char* name) {
  return text.find(name) != std::string::npos;
}

bool IsDigitAt(const std::string& text, size_t at) {
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// The number of up to `width` digits from `at`; reading stops at anything else.
int16_t DigitsAt(const std::string& text, size_t at, size_t width) {
  int16_t value = 0;
  for (size_t i = at; i < text.size() && i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') break;
    value = static_cast<int16_t>(value * 10 + (text[i] - '0'));
  }
  return value;
}

// Where the module's directory ends: at the blank and "/N" that LORD's command line puts
// after it. A Linux directory may hold "/N" itself ("/srv/nodes/..."), so the first
// " /N" wins; without one, the first "/N" does, as it always did.
size_t DirectoryEnd(const std::string& rest) {
  size_t blankNode = rest.find(" /N");
  return blankNode != std::string::npos ? blankNode + 1 : rest.find("/N");
}

}  // namespace

CommandTail ParseCommandTail(const std::string& raw) {
  CommandTail tail;
  const std::string text = UpperCase(TrimLeft(raw));
  // The switches are looked for outside the module's directory.
  std::string switches = text;
  if (size_t at = text.find("/CP"); at != std::string::npos) {
    tail.hasPath = true;
    std::string rest = text.substr(at + 3);
    size_t node = DirectoryEnd(rest);
    if (node != std::string::npos && node > 0) {
      tail.pathCut = true;
      tail.moduleDir = rest.substr(0, node - 1);
      switches = text.substr(0, at) + " " + rest.substr(node);
    }
  }
  const std::string& t = switches;
  tail.forceColorCrtc = Holds(t, "/M") ? 1 : 0;
  tail.debugMode = Holds(t, "/DB") ? 1 : 0;
  if (size_t at = t.find("/N"); at != std::string::npos) {
    tail.nodeNumber = DigitsAt(t, at + 2, 2);
    tail.nodeGiven = IsDigitAt(t, at + 2);
    tail.nodeCut = tail.nodeGiven && IsDigitAt(t, at + 3) && IsDigitAt(t, at + 4);
  }
  if (size_t at = t.find("/HS"); at != std::string::npos) tail.handshake = DigitsAt(t, at + 3, 1);
  return tail;
}
