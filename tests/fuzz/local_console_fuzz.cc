// Bytes the local console's ANSI emulator renders into video memory.
#include <string>

#include "kit/screen/local_console.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  FuzzSession session;
  console().InitLocalConsole(run().session.forceColorCrtc);
  // The first byte chooses a text window to start in.
  const int16_t top = static_cast<int16_t>(1 + data[0] % 25);
  const int16_t left = static_cast<int16_t>(1 + (data[0] >> 3) % 80);
  console().SetLocalWindow(-1, left, top, 80, 25);
  (void)console().LocalEcho(Bytes(data + 1, size - 1));
  console().PlaceLocalCursor();
  // The cursor never leaves the screen.
  if (console().state().cursorRow < 1 || console().state().cursorRow > 25) __builtin_trap();
  if (console().state().cursorCol < 1 || console().state().cursorCol > 80) __builtin_trap();
  return 0;
}
