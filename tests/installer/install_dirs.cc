/*
 * Makes both subdirectories once the member tmp_ has created their parent.
 */
#include "tests/installer/install_dirs.h"

#include <sys/stat.h>

InstallDirs::InstallDirs() {
  mkdir(lord().c_str(), 0755);
  mkdir(work().c_str(), 0755);
}
