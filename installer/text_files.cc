#include "installer/text_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "lord/text_lines.h"

namespace {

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

// What was written is on disk before the file is closed; the first error counts.
int SyncAndClose(int fd, int error) {
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

constexpr char kEndOfText = 0x1A;  // ^Z: a DOS program stops reading a text there

bool EndsText(char c) { return c == kEndOfText || c == '\r' || c == '\n'; }

// Where a DOS program stops reading the file: at a final ^Z (one followed by nothing but ^Z
// and line ends), else at the end.
off_t DosTextEnd(int fd, off_t size) {
  off_t end = size;
  char chunk[512];
  for (off_t stop = size; stop > 0;) {
    const off_t start = std::max<off_t>(0, stop - static_cast<off_t>(sizeof chunk));
    if (pread(fd, chunk, stop - start, start) != stop - start) return size;
    for (off_t i = stop - start; i-- > 0;) {
      if (!EndsText(chunk[i])) return end;
      if (chunk[i] == kEndOfText) end = start + i;
    }
    stop = start;
  }
  return end;
}

// What the text's last line lacks of its line end (an editor may leave it without one):
// nothing, LF after a lone CR, or CR LF.
std::string MissingLineEnd(int fd, off_t end) {
  char last = '\n';
  if (end == 0 || pread(fd, &last, 1, end - 1) != 1 || last == '\n') return "";
  return last == '\r' ? "\n" : "\r\n";
}

// The bytes from `from` to the end: what a final ^Z starts.
bool ReadTail(int fd, off_t from, off_t size, std::string* tail) {
  tail->resize(static_cast<size_t>(size - from));
  return pread(fd, tail->data(), tail->size(), from) == static_cast<ssize_t>(tail->size());
}

// Opened to read too, so that the text's end can be looked at; a file that cannot be read
// is appended to as it is.
int OpenToAppend(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0 || errno != EACCES) return fd;
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

bool Readable(int fd, off_t* size) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  *size = info.st_size;
  return (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
}

// The bytes written at `at` instead of appended, over what stood there.
int WriteOver(int fd, off_t at, const std::string& bytes) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0 || lseek(fd, at, SEEK_SET) != at)
    return errno;
  return WriteAll(fd, bytes);
}

}  // namespace

int WriteTextFile(const std::string& path, const std::vector<std::string>& lines) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  return SyncAndClose(fd, WriteAll(fd, JoinTextLines(lines)));
}

int AppendTextLines(const std::string& path, const std::vector<std::string>& lines) {
  const int fd = OpenToAppend(path);
  if (fd < 0) return errno;
  off_t size = 0;
  const bool readable = Readable(fd, &size);
  off_t end = readable ? DosTextEnd(fd, size) : size;
  std::string tail;
  if (end < size && !ReadTail(fd, end, size, &tail)) end = size;
  // An unfinished last line is ended first, so that it and the first new line stay apart.
  const std::string bytes = (readable ? MissingLineEnd(fd, end) : "") + JoinTextLines(lines);
  // One write of it all, so a LORD node writing at the same moment cannot split the lines.
  // Before a final ^Z they go in its place, and it follows them, with what followed it.
  const int error = end == size ? WriteAll(fd, bytes) : WriteOver(fd, end, bytes + tail);
  return SyncAndClose(fd, error);
}
