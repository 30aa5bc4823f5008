#pragma once

#include <functional>

#include "platform/video.h"

class Clock;
class DriveMap;
class Display;
class FileSystem;
class FossilDriver;
class InputWait;
class Keyboard;
class NodeLock;
class SerialKit;
class Speaker;
class WatchServer;

// The layers one run works with. The program passes the machine's, tests their fakes; a
// layer left out is not there (the fuzzers have no serial port).
struct PlatformLayers {
  FileSystem* files = nullptr;
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Speaker* speaker = nullptr;
  Display* display = nullptr;
  InputWait* inputWait = nullptr;
  FossilDriver* fossil = nullptr;
  SerialKit* serial = nullptr;
  WatchServer* watch = nullptr;      // the node socket; none in most tests
  const DriveMap* drives = nullptr;  // an emulator's drives; none outside a bridge
  NodeLock* nodeLock = nullptr;      // held for the node the door serves; none in tests
  int handBackFd = -1;  // the bridge's GORSWALD_HANDBACK_FD; -1 when no bridge gave one
};

// The one place through which the program reaches the machine: its layers, the local
// screen's memory and the sysop's terminal.
struct Platform : PlatformLayers {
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

// The one place the platform is wired: these layers, a blank video memory and no sysop
// terminal until the caller of this function sets attachSysopTerminal.
inline void InstallPlatform(const PlatformLayers& layers) {
  Platform& p = platform();
  p = Platform{};
  static_cast<PlatformLayers&>(p) = layers;
}
