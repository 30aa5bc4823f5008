// Preloaded into a program (LD_PRELOAD) to stand in for a slow or busy disk at one file.
// Every open() the program makes is reported, its path and a newline, on the descriptor
// GORS_SHIM_REPORT_FD names. An open of a path ending in GORS_SHIM_FILE is held for
// GORS_SHIM_HOLD_MS milliseconds first, through any signal, as a disk the kernel does not
// interrupt holds it; with GORS_SHIM_REFUSE=1 it is refused with EACCES instead, as a file
// another program has locked.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool EndsWith(const char* path, const char* end) {
  const size_t length = std::strlen(path);
  const size_t endLength = std::strlen(end);
  return length >= endLength && std::strcmp(path + length - endLength, end) == 0;
}

void Report(const char* path) {
  const char* fd = std::getenv("GORS_SHIM_REPORT_FD");
  if (fd == nullptr) return;
  const int out = std::atoi(fd);
  if (write(out, path, std::strlen(path)) < 0 || write(out, "\n", 1) < 0) {
    // A test that stopped listening learns nothing more.
  }
}

void Hold(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// 0 to go on with the opening, -1 (errno set) to refuse it.
int Before(const char* path) {
  Report(path);
  const char* file = std::getenv("GORS_SHIM_FILE");
  if (file == nullptr || !EndsWith(path, file)) return 0;
  const char* refuse = std::getenv("GORS_SHIM_REFUSE");
  if (refuse != nullptr && std::strcmp(refuse, "1") == 0) {
    errno = EACCES;
    return -1;
  }
  const char* hold = std::getenv("GORS_SHIM_HOLD_MS");
  if (hold != nullptr) Hold(std::atoi(hold));
  return 0;
}

}  // namespace

// The door opens its files with open() alone.
extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (Before(path) != 0) return -1;
  static const auto next =
      reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  return next(path, flags, mode);
}
