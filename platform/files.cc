#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "dospath/drive_map.h"
#include "platform/platform.h"

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return dos_error::kFileNotFound;
    case ENOTDIR:
      return dos_error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      return dos_error::kPermissionDenied;
    case ENOSPC:
      return dos_error::kDiskFull;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyFiles;
    case ENAMETOOLONG:
      return dos_error::kBadFileNameLong;
    case EISDIR:
      return dos_error::kPathFileAccess;
    default:
      return dos_error::kDeviceIo;
  }
}

std::string TranslatePath(const std::string& path) {
  return TranslatePath(path, platform().drives);
}

namespace {

// The path with every link and "." or ".." resolved, as far as it exists; the names below
// that are kept as they stand. A link to nothing yet counts as its target, where a write
// through it would land. Empty when links lead round in a loop.
std::string Resolved(const std::string& path, int links = 0) {
  if (links > 40) return "";
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    free(real);
    return resolved;
  }
  const size_t slash = path.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
    if (size <= 0) return "";
    const std::string to(target, static_cast<size_t>(size));
    return Resolved(to[0] == '/' ? to : (slash == 0 ? "" : parent) + "/" + to, links + 1);
  }
  if (slash == 0) return path;
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name == "." || name == "..") return "";  // nothing to go by
  const std::string above = Resolved(parent, links);
  return above.empty() ? "" : above + "/" + name;
}

bool Below(const std::string& path, const std::string& dir) {
  return dir == "/" || path == dir || path.rfind(dir + "/", 0) == 0;
}

bool BelowADrive(const std::string& resolved, const DriveMap& drives) {
  if (resolved.empty()) return false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string* root = drives.Root(letter);
    if (root != nullptr && Below(resolved, Resolved(*root))) return true;
  }
  return false;
}

bool InsideDrives(const std::string& linux, const DriveMap& drives) {
  return BelowADrive(Resolved(linux), drives);
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
  return size > 0 ? std::string(target, static_cast<size_t>(size)) : "";
}

// Where the kernel has an open file: the place the links on the way led to when it was
// opened, whatever has been renamed or exchanged since.
std::string OpenedPath(int fd) { return LinkTarget("/proc/self/fd/" + std::to_string(fd)); }

}  // namespace

std::string TranslatePath(const std::string& path, const DriveMap* drives) {
  if (drives == nullptr) return LinuxPath(path, "");
  // Under an emulator's drives the door reaches nothing else: not a Linux path, not a link
  // out of a drive.
  const bool linuxForm = PlaceOf(*drives, path) == DrivePlace::kNoLetter && !path.empty() &&
                         (path[0] == '/' || path[0] == '\\');
  const std::string linux = linuxForm ? "" : LinuxPathOnDrives(path, *drives, "");
  if (linux.empty() || InsideDrives(linux, *drives)) return linux;
  return "";
}

std::string WhatStandsAt(const std::string& path) {
  const DriveMap* drives = platform().drives;
  const std::string linux =
      drives != nullptr ? LinuxPathOnDrives(path, *drives, "") : LinuxPath(path, "");
  if (linux.empty()) return "";
  struct stat st {};
  if (lstat(linux.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && drives != nullptr &&
      !InsideDrives(linux, *drives)) {
    const std::string target = LinkTarget(linux);  // gone again when it was exchanged meanwhile
    return linux + " is a link" + (target.empty() ? "" : " to " + target) +
           ", outside the emulator's drives";
  }
  if (stat(linux.c_str(), &st) != 0) return "";
  const char* kind = S_ISDIR(st.st_mode)                          ? "a directory"
                     : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                                  : nullptr;
  return kind == nullptr ? "" : linux + " is " + kind;
}

namespace {

struct OpenFile {
  std::string buffer;  // read ahead; from `start` on not yet handed out as lines
  size_t start = 0;
  size_t scanned = 0;  // no line end lies between start and here
  bool atEnd = false;
};

int Fail() { return DosErrorFromErrno(errno); }

// No opening waits for a FIFO's other end or a device, nor makes a terminal the program's.
constexpr int kNoWait = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

int OpenByMode(const std::string& real, OpenMode mode) {
  switch (mode) {
    case OpenMode::kRecords: {
      // A file that is there may be reached through a link (its place is checked once it is
      // open); a new one is made where the name is, never at a link's target.
      const int fd = open(real.c_str(), kNoWait | O_RDWR);
      if (fd >= 0 || errno != ENOENT) return fd;
      return open(real.c_str(), kNoWait | O_RDWR | O_CREAT | O_EXCL, 0666);
    }
    case OpenMode::kTextRead:
      return open(real.c_str(), kNoWait | O_RDONLY);
    case OpenMode::kTextWrite:
      // Emptied only once it is known to be a file to use.
      return open(real.c_str(), kNoWait | O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
    case OpenMode::kTextAppend:
      return open(real.c_str(), kNoWait | O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666);
  }
  errno = EINVAL;
  return -1;
}

// 0 when what was opened is a file to use: a regular one and, under a drive map, one that
// lies in a drive, however the path's links were changed between its check and the open.
int CheckOpened(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return Fail();
  if (!S_ISREG(st.st_mode)) return dos_error::kPathFileAccess;
  const DriveMap* drives = platform().drives;
  if (drives != nullptr && !BelowADrive(OpenedPath(fd), *drives)) {
    return dos_error::kFileNotFound;
  }
  return 0;
}

}  // namespace

struct PosixFileSystem::OpenFiles {
  std::map<FileHandle, OpenFile> files;
};

PosixFileSystem::PosixFileSystem() : open_(std::make_unique<OpenFiles>()) {}

PosixFileSystem::~PosixFileSystem() { PosixFileSystem::CloseAll(); }

bool PosixFileSystem::IsRegularFile(const std::string& path) {
  std::string real = TranslatePath(path);
  size_t slash = real.rfind('/');
  std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  if (base.empty() || base[0] == '.') return false;
  struct stat st {};
  return stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int PosixFileSystem::Open(const std::string& path, OpenMode mode, FileHandle* file) {
  const int fd = OpenByMode(TranslatePath(path), mode);
  // A FIFO nobody reads (or a device that is not there) is no file to write.
  if (fd < 0) return errno == ENXIO ? dos_error::kPathFileAccess : Fail();
  int error = CheckOpened(fd);
  if (error == 0 && mode == OpenMode::kTextWrite && ftruncate(fd, 0) != 0) error = Fail();
  if (error != 0) {
    close(fd);
    return error;
  }
  open_->files[fd] = OpenFile{};
  *file = fd;
  return 0;
}

// Each byte is looked at once, however long the line, and no more than one line and one
// chunk are held.
int PosixFileSystem::ReadLine(FileHandle file, std::string* line) {
  auto found = open_->files.find(file);
  if (found == open_->files.end()) return dos_error::kBadFileName;
  OpenFile& open = found->second;
  std::string& buffer = open.buffer;
  for (;;) {
    size_t end = buffer.find_first_of("\r\n", open.scanned);
    if (end != std::string::npos) {
      // A CR at the end of what was read may be the first half of CR LF: read on.
      if (buffer[end] == '\n' || end + 1 < buffer.size() || open.atEnd) {
        if (end - open.start > kLongestLine) return dos_error::kLineBufferOverflow;
        *line = buffer.substr(open.start, end - open.start);
        bool crlf = buffer[end] == '\r' && end + 1 < buffer.size() && buffer[end + 1] == '\n';
        open.start = open.scanned = end + (crlf ? 2 : 1);
        return 0;
      }
      open.scanned = end;
    } else {
      open.scanned = buffer.size();
    }
    if (open.scanned - open.start > kLongestLine) return dos_error::kLineBufferOverflow;
    if (open.atEnd) {
      if (open.start == buffer.size()) return dos_error::kInputPastEnd;
      *line = buffer.substr(open.start);
      open.start = open.scanned = buffer.size();
      return 0;
    }
    // Only the line being read is kept in front of the next chunk.
    buffer.erase(0, open.start);
    open.scanned -= open.start;
    open.start = 0;
    char chunk[4096];
    ssize_t got = read(file, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (got == 0) open.atEnd = true;
    buffer.append(chunk, static_cast<size_t>(got));
  }
}

int PosixFileSystem::Write(FileHandle file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(file, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    // A short write is carried on from where it stopped; one that writes nothing at all
    // would never finish.
    if (wrote == 0) return dos_error::kDeviceIo;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

int PosixFileSystem::ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) {
  bytes->assign(size, '\0');
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(file, bytes->data() + done, size - done, offset + done);
    if (got < 0) {
      if (errno == EINTR) continue;
      bytes->clear();
      return Fail();
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  bytes->resize(done);
  return 0;
}

int PosixFileSystem::WriteAt(FileHandle file, int64_t offset, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = pwrite(file, bytes.data() + done, bytes.size() - done, offset + done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return Fail();
    }
    if (wrote == 0) return dos_error::kDeviceIo;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

int PosixFileSystem::Size(FileHandle file, int64_t* size) {
  struct stat st {};
  if (fstat(file, &st) != 0) return Fail();
  *size = st.st_size;
  return 0;
}

int PosixFileSystem::Identify(FileHandle file, FileIdentity* identity) {
  struct stat st {};
  if (fstat(file, &st) != 0) return Fail();
  *identity = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return 0;
}

int PosixFileSystem::Sync(FileHandle file) { return fsync(file) == 0 ? 0 : Fail(); }

int PosixFileSystem::Close(FileHandle file) {
  if (open_->files.erase(file) == 0) return dos_error::kBadFileName;
  return close(file) == 0 ? 0 : Fail();
}

void PosixFileSystem::CloseAll() {
  for (const auto& [fd, open] : open_->files) close(fd);
  open_->files.clear();
}

int PosixFileSystem::Remove(const std::string& path) {
  return unlink(TranslatePath(path).c_str()) == 0 ? 0 : Fail();
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return rename(TranslatePath(from).c_str(), TranslatePath(to).c_str()) == 0 ? 0 : Fail();
}

int PosixFileSystem::ChangeDir(const std::string& path) {
  return chdir(TranslatePath(path).c_str()) == 0 ? 0 : Fail();
}

int ReadOnlyFileSystem::Open(const std::string& path, OpenMode mode, FileHandle* file) {
  if (mode == OpenMode::kTextWrite || mode == OpenMode::kTextAppend) {
    return dos_error::kPermissionDenied;
  }
  return inner_.Open(path, OpenMode::kTextRead, file);
}

int PosixFileSystem::CreateLike(const std::string& path, FileHandle like, FileHandle* file) {
  const std::string real = TranslatePath(path);
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kNoWait;
  int fd = open(real.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST) {
    // Left by an end that could not tidy up, or put there by someone else: unlink takes
    // away the name (a link itself, not what it points to), and the file is made anew.
    if (unlink(real.c_str()) != 0 && errno != ENOENT) return Fail();
    fd = open(real.c_str(), flags, 0600);
  }
  if (fd < 0) return Fail();
  if (int error = CheckOpened(fd); error != 0) {
    close(fd);
    return error;
  }
  struct stat original {};
  if (fstat(like, &original) == 0) {
    // The owner first: a change of owner clears the set-id bits that the mode then sets.
    if (fchown(fd, original.st_uid, original.st_gid) != 0) {
      // Only the superuser may give a file away; the file stays the program's own.
    }
    if (fchmod(fd, original.st_mode & 07777) != 0) {
      // A file system without modes (FAT) has the same ones for every file anyway.
    }
  }
  open_->files[fd] = OpenFile{};
  *file = fd;
  return 0;
}

int PosixFileSystem::SyncDirectory(const std::string& path) {
  const std::string real = TranslatePath(path);
  size_t slash = real.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : real.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail();
  int error = fsync(fd) == 0 ? 0 : Fail();
  close(fd);
  return error;
}
