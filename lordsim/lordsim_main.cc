/*
 * Hands LordsimMain the arguments after the program name and the running executable's directory,
 * which is an empty string if the link cannot be read; its result becomes the exit code.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "lordsim/lordsim_commands.h"

int main(int argc, char** argv) {
  std::error_code failure;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failure);
  std::vector<std::string> args(argv + 1, argv + argc);
  return LordsimMain(args, self.parent_path().string(), std::cout, std::cerr);
}
