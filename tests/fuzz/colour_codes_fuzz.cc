// Texts with pipe and backtick colour codes, through the writers every screen uses.
#include <string>

#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  FuzzSession session;
  // The first bytes choose the mode and the colours, the rest is the text.
  run().session.ansiMode = data[0] & 1;
  const auto fore = static_cast<int16_t>(data[1] % 20);
  const auto back = static_cast<int16_t>(data[2] % 10);
  const auto blink = static_cast<int16_t>(data[3] % 3);
  std::string text = Bytes(data + 4, size - 4);
  WritePiped(text, data[0] >> 1 & 1);
  WriteColored(fore, back, blink, text, data[0] >> 2 & 1);
  ConvertBacktickCodes(text);
  WritePiped(text, 0);
  AnsiColor(fore, back, blink);
  return 0;
}
