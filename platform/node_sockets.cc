/*
 * Finds, checks and reaches the per-node sockets in a module's NODES folder. OpenNodesDir gives a
 * descriptor for a folder that passed its ownership and mode checks; NodeSocketAddress builds an
 * address from it or from the path, and ConnectUnix connects to that address. ListNodeSockets
 * works from the path alone and reads node numbers back out of the file names.
 */
#include "platform/node_sockets.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace {

constexpr const char* kPrefix = "NODE";
constexpr const char* kSuffix = ".SOCK";

// Group or other write permission is enough to refuse: 0755 & 022 is 0 and passes, 0775 & 022 is
// 020 and does not.
bool SafeFolder(const struct stat& info) {
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

// The node of a name of the form NODE<n>.SOCK, or -1.
int NodeOfName(const std::string& name) {
  const std::string prefix = kPrefix;
  const std::string suffix = kSuffix;
  // The length must exceed both parts together, so NODE.SOCK, with no digits between them, is
  // turned down.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  const std::string digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // At most three digits keeps stoi within range; NODE12.SOCK gives 12.
  if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
  return std::stoi(digits);
}

}  // namespace

std::string NodesDirPath(const std::string& moduleDir) {
  std::string dir = moduleDir;
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return TranslatePath(dir + "/NODES");
}

std::string NodeSocketName(int node) { return kPrefix + std::to_string(node) + kSuffix; }

int OpenNodesDir(const std::string& path, bool create) {
  // A folder that already exists is no failure here; the checks below decide whether it will do.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // The open descriptor is checked, not the path, so a folder swapped in under the same name later
  // cannot take its place.
  if (fstat(fd, &info) != 0 || !SafeFolder(info)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::vector<int> ListNodeSockets(const std::string& path) {
  std::vector<int> nodes;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return nodes;
  while (dirent* entry = readdir(dir)) {
    const int node = NodeOfName(entry->d_name);
    struct stat info {};
    // Links are not followed, so a link to a socket is not listed.
    if (node >= 0 && fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(info.st_mode))
      nodes.push_back(node);
  }
  closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

bool NodeSocketAddress(int dirFd, const std::string& dirPath, const std::string& name,
                       std::string* address) {
  // One byte is kept for the closing NUL: Linux has 108 in sun_path, which leaves 107 for the
  // text. A /proc/self address works only in this process and while dirFd stays open.
  constexpr size_t kRoom = sizeof(sockaddr_un::sun_path) - 1;
  const std::string direct = dirPath + "/" + name;
  const std::string viaProc = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
  if (direct.size() <= kRoom) {
    *address = direct;
  } else if (dirFd >= 0 && viaProc.size() <= kRoom) {
    *address = viaProc;
  } else {
    return false;
  }
  return true;
}

int ConnectUnix(const std::string& address) {
  sockaddr_un where{};
  where.sun_family = AF_UNIX;
  if (address.size() >= sizeof where.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(where.sun_path, address.c_str(), address.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
    // close may overwrite errno, and the caller is to see why connect failed.
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}
