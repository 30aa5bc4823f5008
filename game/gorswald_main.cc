#include <string>

#include "game/entry.h"
#include "kit/session/door_session.h"
#include "kit/session/run_door.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input_wait.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/serial_kit.h"
#include "platform/speaker.h"
#include "platform/stdio_fossil.h"
#include "platform/sysop_terminal.h"

int main(int argc, char** argv) {
  // DOS hands a program its command tail; the shell has split it into words.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) session.commandTail += ' ';
    session.commandTail += argv[i];
  }

  PosixFileSystem files;
  SystemClock clock;
  NoKeyboard noKeyboard;
  NoSpeaker noSpeaker;
  NoDisplay noDisplay;
  PollInputWait inputWait;
  StdioFossil fossil;
  SerialKit serial;
  SysopTerminal terminal;

  Platform& p = platform();
  p.files = &files;
  p.clock = &clock;
  p.keyboard = &noKeyboard;
  p.speaker = &noSpeaker;
  p.display = &noDisplay;
  p.inputWait = &inputWait;
  p.fossil = &fossil;
  p.serial = &serial;
  if (SysopTerminal::Usable()) {
    p.attachSysopTerminal = [&terminal, &p] {
      if (!terminal.Attach()) return;
      p.keyboard = &terminal;
      p.display = &terminal;
      p.speaker = &terminal;
    };
  }

  int code = RunDoor(GameEntry);
  terminal.Detach();
  return code;
}
