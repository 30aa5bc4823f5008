/*
 * Picks a file from candidate places and copies it whole. The source is read into memory before
 * the temporary file is created, so an unreadable source leaves nothing beside the target. Errors
 * travel as errno values, 0 meaning success, and each later step runs only while none has failed,
 * apart from closing and tidying up.
 */
#include "installer/relay_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

int ReadAll(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[8192];
  int error = 0;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return error;
}

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the next call starts after those already taken.
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    done += static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

std::string FirstExistingFile(const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    struct stat info;
    if (stat(place.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return place;
  }
  return "";
}

int PutFileCopy(const std::string& source, const std::string& target) {
  std::string bytes;
  if (int error = ReadAll(source, &bytes)) return error;
  // A fresh name of our own (mkstemp creates it exclusively), so nothing already there is
  // written through.
  std::string temp = target + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // mkostemp creates the file for its owner alone; 0644 lets other accounts read the copy.
  int error = fchmod(fd, 0644) != 0 ? errno : 0;
  if (error == 0) error = WriteAll(fd, bytes);
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  // After a successful rename the temporary name no longer exists, so only a failure has something
  // to remove.
  if (error != 0) unlink(temp.c_str());
  return error;
}
