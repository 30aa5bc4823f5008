/*
 * Explains in words why the current user cannot use a path. AccessProblem walks the directories
 * leading to it, then checks the kind of the target, then the read and write permissions, and
 * returns the first obstacle met. Nothing is opened or changed, so the answer holds only for the
 * moment of asking.
 */
#include "platform/file_access.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// getpwuid reuses its storage, so the name is copied out at once; Refusal can then use two names
// in one message.
std::string OwnerName(uid_t uid) {
  if (const passwd* entry = getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

std::string Refusal(const std::string& path, const struct stat& st, int err, const char* doing) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return path + ": " + std::strerror(err) + doing + " for user " + UserName() + " (owner " +
         OwnerName(st.st_uid) + ", mode " + mode + ")";
}

// The directories on the way to the path, each of which must let this user through.
std::string WayProblem(const std::string& path) {
  // For "/lord/NODES/x" this checks "/lord" and then "/lord/NODES"; the last part is left to
  // AccessProblem, and starting at 1 skips the root.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) return dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return dir + ": " + std::strerror(ENOTDIR);
    // AT_EACCESS asks for the effective user, the same one that UserName puts in the message;
    // plain access rules would use the real user.
    if (faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0) {
      return Refusal(dir, st, errno, "");
    }
  }
  return "";
}

}  // namespace

std::string UserName() { return OwnerName(geteuid()); }

std::string AccessProblem(const std::string& linuxPath, Access want) {
  if (std::string way = WayProblem(linuxPath); !way.empty()) return way;
  struct stat st {};
  // The directories on the way have passed, so a failure here is normally about the target itself.
  if (stat(linuxPath.c_str(), &st) != 0) return linuxPath + ": " + std::strerror(errno);
  const bool wantsDir = want == Access::kEnter || want == Access::kCreateFiles;
  if (wantsDir && !S_ISDIR(st.st_mode)) return linuxPath + ": " + std::strerror(ENOTDIR);
  if (!wantsDir && S_ISDIR(st.st_mode)) return linuxPath + ": " + std::strerror(EISDIR);
  if (!wantsDir && !S_ISREG(st.st_mode)) return linuxPath + ": not an ordinary file";
  // Zero means no check: adding to a file does not require reading it, and creating files does not
  // require listing the directory.
  const int read = want == Access::kEnter                                   ? X_OK
                   : want == Access::kCreateFiles || want == Access::kWrite ? 0
                                                                            : R_OK;
  if (read != 0 && faccessat(AT_FDCWD, linuxPath.c_str(), read, AT_EACCESS) != 0) {
    return Refusal(linuxPath, st, errno, "");
  }
  // Creating an entry needs both write and search permission on the directory.
  const int write = want == Access::kReadWrite || want == Access::kWrite ? W_OK
                    : want == Access::kCreateFiles                       ? W_OK | X_OK
                                                                         : 0;
  if (write != 0 && faccessat(AT_FDCWD, linuxPath.c_str(), write, AT_EACCESS) != 0) {
    return Refusal(linuxPath, st, errno,
                   want == Access::kCreateFiles ? " to create files" : " to write");
  }
  return "";
}

bool SameDirectory(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  // Inode numbers are unique only within one device, so both must match.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string CurrentDirectory() {
  char here[4096];
  // A path too long for the buffer also makes getcwd fail and gives ".".
  return getcwd(here, sizeof here) != nullptr ? here : ".";
}
