/*
 * Reads single keys for the game's screens: upper-cased, held to a set of letters, as a digit, or
 * just to end a pause.
 */
#include "game/keys.h"

#include "kit/screen/input.h"
#include "kit/screen/screen_output.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"

std::string ReadUpperKey() {
  std::string key;
  ReadKey(key);
  return UpperCase(key);
}

char ReadAnswer(std::string_view allowed) {
  for (;;) {
    std::string key = ReadUpperKey();
    // The size test comes first, so key[0] is read only when there is exactly one character.
    if (key.size() == 1 && allowed.find(key[0]) != std::string_view::npos) return key[0];
  }
}

int16_t ReadDigitKey() {
  std::string key;
  ReadKey(key);
  // A pressed 0 and a key that is no digit both give 0; callers can't tell them apart.
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return static_cast<int16_t>(key[0] - '0');
  return 0;
}

void PauseForKey() {
  MoveCursor(24, 25);
  WriteColored(2, 0, 0, "nAiL a KeY to cOnTiNuE", 0);
  ReadKey(run().session.lastKey);
}
