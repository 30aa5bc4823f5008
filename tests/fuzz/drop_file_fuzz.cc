// An INFO.<node> as LORD, a sysop's editor or a damaged disk may leave it, read at start-up
// and rewritten at exit.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/files/drop_files.h"
#include "kit/state/door_run.h"
#include "kit/state/door_session.h"
#include "tests/fuzz/fuzz_platform.h"

namespace {

char directory[] = "/tmp/gsfuzzXXXXXX";

void RemoveDirectory() { std::filesystem::remove_all(directory); }

// Made once, with the marker that puts VORNIK.ERR there too, removed at the end.
std::string Directory() {
  static const bool made = [] {
    if (mkdtemp(directory) == nullptr) std::abort();
    std::ofstream(std::string(directory) + "/VORNIK1.DAT");
    std::atexit(RemoveDirectory);
    return true;
  }();
  return made ? directory : "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSession session;
  const std::string path = Directory() + "/INFO.1";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  run().session.lordDir = FixedText(Directory() + "/", 31);
  run().session.igmDir = run().session.lordDir;
  run().session.nodeNumber = 1;
  RunToEnd([] {
    ReadDropFile();
    UpdateDropFile();
  });
  return 0;
}
