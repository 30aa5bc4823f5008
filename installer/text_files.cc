#include "installer/text_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string DosText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(written);
  }
  return 0;
}

// Writes the lines through a file opened with flags, on disk before it is closed.
int WriteLines(const std::string& path, int flags, const std::vector<std::string>& lines) {
  const int fd = open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = WriteAll(fd, DosText(lines));
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

}  // namespace

int WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLines(path, O_TRUNC, lines);
}

int AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  // One write of both lines, so a LORD node writing at the same moment cannot split them.
  return WriteLines(path, O_APPEND, lines);
}
