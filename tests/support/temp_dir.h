#pragma once

#include <string>

// A fresh directory under /tmp, removed with everything in it on destruction. Its name is
// short, so that LORD's and the module's directories under it stay within the 31
// characters the door keeps.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file's bytes as they are; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Replaces the file's contents; throws when it cannot be written.
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
