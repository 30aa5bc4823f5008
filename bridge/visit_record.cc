/*
 * Keeps one line of text per node in a file of the nodes directory. Each operation opens that
 * directory first and reaches the file through its descriptor, so the check and the file access
 * concern the same directory. Failures are silent: a visit goes on without its record.
 * TakeVisitRecord has to come before WriteVisitRecord for a node, since writing truncates what was
 * left there.
 */
#include "bridge/visit_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bridge/bridge_log.h"
#include "platform/node_sockets.h"

namespace {

// More than a record's line holds: a tail's player name is at most a drop file's line.
constexpr size_t kRecordLimit = 1024;

}  // namespace

std::string VisitRecordName(int node) { return "NODE" + std::to_string(node) + ".BRG"; }

void WriteVisitRecord(const std::string& nodesDir, int node, const std::string& player,
                      const std::string& peer, std::time_t start) {
  if (nodesDir.empty()) return;
  const int dir = OpenNodesDir(nodesDir, true);
  if (dir < 0) return;
  // Never through a link, and never waiting on a FIFO planted there.
  const int fd = openat(dir, VisitRecordName(node).c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) return;
  struct stat info {};
  const std::string line = "node " + std::to_string(node) + ", player \"" + player + "\", from " +
                           peer + ", " + LogTime(start) + "\n";
  // A FIFO that already has a reader opens despite O_NONBLOCK, so the file's kind is checked
  // before writing.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) (void)!write(fd, line.data(), line.size());
  close(fd);
}

void RemoveVisitRecord(const std::string& nodesDir, int node) {
  if (nodesDir.empty()) return;
  const int dir = OpenNodesDir(nodesDir, false);
  if (dir < 0) return;
  unlinkat(dir, VisitRecordName(node).c_str(), 0);
  close(dir);
}

std::optional<std::string> TakeVisitRecord(const std::string& nodesDir, int node) {
  if (nodesDir.empty()) return std::nullopt;
  const int dir = OpenNodesDir(nodesDir, false);
  if (dir < 0) return std::nullopt;
  const std::string name = VisitRecordName(node);
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  std::optional<std::string> record;
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string text(kRecordLimit, '\0');
    const ssize_t got = read(fd, text.data(), text.size());
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // Only the first line counts, without its newline; an empty file or a leading newline gives no
    // record.
    if (const size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    if (!text.empty()) record = text;
  }
  if (fd >= 0) close(fd);
  // Done whatever the read gave, so a symbolic link under this name goes too, its target
  // untouched.
  unlinkat(dir, name.c_str(), 0);
  close(dir);
  return record;
}
