#pragma once

#include <functional>

#include "platform/video.h"

class Clock;
class Display;
class FileSystem;
class FossilDriver;
class InputWait;
class Keyboard;
class SerialKit;
class Speaker;
class WatchServer;

// The one place through which the program reaches the machine. main() installs the real
// layers; tests install fakes.
struct Platform {
  FileSystem* files = nullptr;
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Speaker* speaker = nullptr;
  Display* display = nullptr;
  InputWait* inputWait = nullptr;
  FossilDriver* fossil = nullptr;
  SerialKit* serial = nullptr;
  WatchServer* watch = nullptr;  // the node socket; none in most tests
  VideoMemory video;
  // Puts the sysop's terminal to use once start-up knows the session is not the caller's
  // own streams (a local or direct session). Empty when there is no sysop terminal.
  std::function<void()> attachSysopTerminal;
};

// Inline: the kit reaches it for every cell of the local screen it writes.
inline Platform& platform() {
  static Platform instance;
  return instance;
}
