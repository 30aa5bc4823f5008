// A stand-in door for the bridge's tests: it notes how it was started, sends every byte
// value, echoes what it receives and ends on "QUIT!" (a quit) or at the end of its input (a
// hang-up, after a pause when asked), noting which. It says ECHO_DOOR_SAYS on its standard
// error when given, and holds the lock file ECHO_DOOR_LOCK as the module holds its node's.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Note(const std::string& line) {
  const char* report = std::getenv("ECHO_DOOR_REPORT");
  if (report == nullptr) return;
  std::ofstream(report, std::ios::app) << line << "\n";
}

bool WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  char dir[PATH_MAX] = "";
  if (getcwd(dir, sizeof dir) == nullptr) dir[0] = '\0';
  struct stat in {};
  fstat(STDIN_FILENO, &in);
  Note(std::string("cwd=") + dir);
  for (const char* name : {"GORSWALD_DRIVES", "GORSWALD_LINK"}) {
    const char* value = std::getenv(name);
    Note(std::string(name) + "=" + (value ? value : "(unset)"));
  }
  Note(std::string("stdin=") + (S_ISSOCK(in.st_mode) ? "socket" : "other"));
  if (const char* lock = std::getenv("ECHO_DOOR_LOCK")) {
    const int fd = open(lock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    Note(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? "lock=taken" : "lock=not taken");
  }
  if (const char* says = std::getenv("ECHO_DOOR_SAYS")) {
    const std::string line = std::string(says) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
  for (int i = 1; i < argc; ++i) Note(std::string("arg=") + argv[i]);

  std::string every;
  for (int value = 0; value < 256; ++value) every.push_back(static_cast<char>(value));
  WriteAll(every);

  std::string recent;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || !WriteAll(std::string(buffer, static_cast<size_t>(got)))) {
      // A door with much to save takes this long (ECHO_DOOR_SAVE_MS) after its hang-up.
      if (const char* save = std::getenv("ECHO_DOOR_SAVE_MS")) {
        Note("saving");
        usleep(std::atoi(save) * 1000);
      }
      Note("ended=hang-up");
      return 0;
    }
    recent = (recent + std::string(buffer, static_cast<size_t>(got)));
    if (recent.size() > 8) recent.erase(0, recent.size() - 8);
    if (recent.find("QUIT!") != std::string::npos) {
      // Long enough that an end sent before the exit would show.
      usleep(300000);
      Note("ended=quit");
      return 0;
    }
  }
}
