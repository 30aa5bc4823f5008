/*
 * Runs a test body in a forked child and turns a bad end of that child into a failure of the
 * parent's test.
 */
#include "tests/support/own_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

void InOwnProcess(const std::function<void()>& body) {
  // Text still buffered here would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (child == 0) {
    body();
    const bool failed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    // _exit skips exit handlers and static destructors inherited from the test program, hence the
    // flush by hand.
    _exit(failed ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the test's process ended by signal " << WTERMSIG(status);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the test's process failed (its failures above)";
  }
}
