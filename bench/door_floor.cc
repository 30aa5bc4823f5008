// The floor the door is measured against: the least a program can do to serve a menu. It
// blocks in read() on its standard input and answers each read that holds an Enter with
// the whole menu (the bytes of the file named by its argument) in one write().
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string menu;
  int file = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (file < 0) return 1;
  char chunk[4096];
  for (ssize_t count; (count = read(file, chunk, sizeof chunk)) > 0;) menu.append(chunk, count);
  close(file);
  if (write(STDOUT_FILENO, menu.data(), menu.size()) < 0) return 1;
  for (;;) {
    ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count <= 0) return 0;
    if (std::memchr(chunk, '\r', count) != nullptr &&
        write(STDOUT_FILENO, menu.data(), menu.size()) < 0) {
      return 0;
    }
  }
}
