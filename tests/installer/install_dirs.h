#pragma once

#include <string>

#include "tests/support/temp_dir.h"

// A LORD directory and a separate current directory under one temporary directory.
class InstallDirs {
 public:
  InstallDirs();

  const std::string& root() const { return tmp_.path(); }
  std::string lord() const { return root() + "/lord"; }
  std::string work() const { return root() + "/work"; }

 private:
  TempDir tmp_;
};
