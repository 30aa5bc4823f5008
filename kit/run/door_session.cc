#include "kit/run/door_session.h"

void SelectDrive(const std::string&) {
  // Every drive letter stands for the root of the one file system.
}
