#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dospath/dos_errors.h"
#include "dospath/dos_path.h"

// A DOS error number for a failed POSIX call.
int DosErrorFromErrno(int err);

class DriveMap;

// The Linux path that a DOS or Linux path names, by LinuxPath from the current directory.
// Under a drive map (the platform's, or `drives`) a letter's directory stands in for the
// root (LinuxPathBelow), a path without a letter is taken from the current directory, and
// "" (which names no file) is given for a letter the map does not hold, a path above a
// letter's directory, a path from the root (a Linux path) and one whose links lead out of
// every drive's directory.
std::string TranslatePath(const std::string& path);
std::string TranslatePath(const std::string& path, const DriveMap* drives);

// Every opening waits on nothing (a FIFO, a device) and ends with a check of what it
// opened: a regular file, and under a drive map one inside the drives wherever the links on
// the way led by then (otherwise 75, and 53 as for a path out of the drives).
enum class OpenMode {
  kRecords = 1,    // fixed records, read and write, created when missing; never made through a link
  kTextRead = 3,   // text, read from the start
  kTextWrite = 4,  // text, created or emptied; never through a symbolic link
  kTextAppend = 5,  // text, appended at the end, created when missing; never through a link
};

using FileHandle = int;

// Which file an open one is, whatever names it has: the same device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What stands at a DOS or Linux path that keeps it from being a file to use, in plain
// words: "/lord/PLAYER.DAT is a FIFO", "... is a link to /home/bbs/notes, outside the
// emulator's drives"; empty when it is a regular file (or nothing is there).
std::string WhatStandsAt(const std::string& path);

// The longest text line the kit reads: LORD's and the module's files are written by
// programs whose strings hold at most 255 characters.
constexpr size_t kLongestLine = 255;

// The file services the kit uses. Every operation answers 0 or a DOS error number.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A regular, non-hidden file of that name exists. Opens nothing.
  virtual bool IsRegularFile(const std::string& path) = 0;
  virtual int Open(const std::string& path, OpenMode mode, FileHandle* file) = 0;
  // One line without its end (CR LF, LF or CR); 62 when nothing is left, 23 when the line
  // is longer than kLongestLine (it is not read further).
  virtual int ReadLine(FileHandle file, std::string* line) = 0;
  virtual int Write(FileHandle file, const std::string& bytes) = 0;
  // Fewer bytes than asked for when the file ends first.
  virtual int ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) = 0;
  virtual int WriteAt(FileHandle file, int64_t offset, const std::string& bytes) = 0;
  virtual int Size(FileHandle file, int64_t* size) = 0;
  virtual int Identify(FileHandle file, FileIdentity* identity) = 0;
  virtual int Sync(FileHandle file) = 0;
  virtual int Close(FileHandle file) = 0;
  virtual void CloseAll() = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int ChangeDir(const std::string& path) = 0;
  // Creates path for writing text as a file of its own: never through a symbolic link and
  // never into a file that is already there (one left of that name is removed first), with
  // the permissions of the open file `like`.
  virtual int CreateLike(const std::string& path, FileHandle like, FileHandle* file) = 0;
  // Makes the directory that holds path keep what was renamed or created in it.
  virtual int SyncDirectory(const std::string& path) = 0;
};

// The machine's own files, through POSIX calls and TranslatePath.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  // Closes what this one has open.
  ~PosixFileSystem() override;
  bool IsRegularFile(const std::string& path) override;
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override;
  int ReadLine(FileHandle file, std::string* line) override;
  int Write(FileHandle file, const std::string& bytes) override;
  int ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) override;
  int WriteAt(FileHandle file, int64_t offset, const std::string& bytes) override;
  int Size(FileHandle file, int64_t* size) override;
  int Identify(FileHandle file, FileIdentity* identity) override;
  int Sync(FileHandle file) override;
  int Close(FileHandle file) override;
  void CloseAll() override;
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int ChangeDir(const std::string& path) override;
  int CreateLike(const std::string& path, FileHandle like, FileHandle* file) override;
  int SyncDirectory(const std::string& path) override;

 private:
  // The files this one opened, and what it has read ahead of each.
  struct OpenFiles;
  std::unique_ptr<OpenFiles> open_;
};

// Another file system seen without changing anything: files open for reading only (records
// too, and nothing is created), and every write, removal and rename is refused with 70.
// Making a directory current changes no file and goes through.
class ReadOnlyFileSystem : public FileSystem {
 public:
  explicit ReadOnlyFileSystem(FileSystem& inner) : inner_(inner) {}
  bool IsRegularFile(const std::string& path) override { return inner_.IsRegularFile(path); }
  int Open(const std::string& path, OpenMode mode, FileHandle* file) override;
  int ReadLine(FileHandle file, std::string* line) override { return inner_.ReadLine(file, line); }
  int Write(FileHandle, const std::string&) override { return dos_error::kPermissionDenied; }
  int ReadAt(FileHandle file, int64_t offset, size_t size, std::string* bytes) override {
    return inner_.ReadAt(file, offset, size, bytes);
  }
  int WriteAt(FileHandle, int64_t, const std::string&) override {
    return dos_error::kPermissionDenied;
  }
  int Size(FileHandle file, int64_t* size) override { return inner_.Size(file, size); }
  int Identify(FileHandle file, FileIdentity* identity) override {
    return inner_.Identify(file, identity);
  }
  int Sync(FileHandle) override { return 0; }
  int Close(FileHandle file) override { return inner_.Close(file); }
  void CloseAll() override { inner_.CloseAll(); }
  int Remove(const std::string&) override { return dos_error::kPermissionDenied; }
  int Rename(const std::string&, const std::string&) override {
    return dos_error::kPermissionDenied;
  }
  int ChangeDir(const std::string& path) override { return inner_.ChangeDir(path); }
  int CreateLike(const std::string&, FileHandle, FileHandle*) override {
    return dos_error::kPermissionDenied;
  }
  int SyncDirectory(const std::string&) override { return 0; }

 private:
  FileSystem& inner_;
};
