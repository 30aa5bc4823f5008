#include "installer/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// Writes the bytes through a file opened with flags, on disk before it is closed.
int WriteBytes(const std::string& path, int flags, const std::string& bytes) {
  const int fd = open(path.c_str(), flags | O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = WriteAll(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

// What the file's last line lacks of its line end (an editor may leave it without one):
// nothing, LF after a lone CR, or CR LF. A file that cannot be read lacks nothing; opening
// it to append will say what is wrong.
std::string MissingLineEnd(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat info;
  char last = '\n';
  const bool known = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
                     pread(fd, &last, 1, info.st_size - 1) == 1;
  close(fd);
  if (!known || last == '\n') return "";
  return last == '\r' ? "\n" : "\r\n";
}

}  // namespace

int WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  return WriteBytes(path, O_TRUNC, DosText(lines));
}

int AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  // An unfinished last line is ended first, so that it and the first new line stay apart.
  // One write of it all, so a LORD node writing at the same moment cannot split the lines.
  return WriteBytes(path, O_APPEND, MissingLineEnd(path) + DosText(lines));
}
