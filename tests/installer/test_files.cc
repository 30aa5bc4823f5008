/*
 * Gives tests a temporary directory tied to an object's lifetime, whole-file byte access and text
 * conversions for paths, with no state shared between them.
 */
#include "tests/installer/test_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and holds
  // the real name afterwards.
  std::string pattern = "/tmp/gorsinst_test_XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() { std::filesystem::remove_all(path_); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened yields an empty string, the same result as an empty file.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

bool PathExists(const std::string& path) { return std::filesystem::exists(path); }

std::string DosForm(const std::string& linux_path) {
  std::string dos = "c:" + linux_path;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so replacing "a" by "aa" ends.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}
