/*
 * Runs a test body in a forked child and turns the way that child ended into a failure of the
 * parent's test.
 */
#include "tests/support/own_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The child's wait status, or -1 when it was still running after limitSeconds and killed.
int WaitForChild(pid_t child, int limitSeconds) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    // With no limit this blocks until the child ends; with one it returns 0 while the child runs,
    // and the loop asks again every 10 ms.
    const pid_t ended = waitpid(child, &status, limitSeconds > 0 ? WNOHANG : 0);
    if (ended == child) return status;
    if (ended < 0 && errno != EINTR) return status;
    if (ended == 0 && std::chrono::steady_clock::now() >= end) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return -1;
    }
    if (ended == 0) usleep(10000);
  }
}

}  // namespace

void InOwnProcess(const std::function<void()>& body, int limitSeconds) {
  // Output still buffered at the fork would be copied into the child and printed twice.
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
    // _exit skips the exit handlers and static destructors inherited from the test program, and
    // stdio's flush with them, hence the flush just above.
    _exit(failed ? 1 : 0);
  }
  const int status = WaitForChild(child, limitSeconds);
  if (status == -1) {
    ADD_FAILURE() << "the test's process still ran after " << limitSeconds << " s";
  } else if (WIFSIGNALED(status)) {
    ADD_FAILURE() << "the test's process ended by signal " << WTERMSIG(status);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the test's process failed (its failures above)";
  }
}
