// The command tail LORD's 3RDPARTY.DAT line hands the door.
#include "lord/command_tail.h"
#include "tests/fuzz/fuzz_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CommandTail tail = ParseCommandTail(Bytes(data, size));
  // The node has at most two digits, the handshake one.
  if (tail.nodeNumber < 0 || tail.nodeNumber > 99) __builtin_trap();
  if (tail.handshake < 0 || tail.handshake > 9) __builtin_trap();
  if (tail.moduleDir.size() > size) __builtin_trap();
  return 0;
}
