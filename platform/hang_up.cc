/*
 * Turns a termination signal into a flag and a byte in a non-blocking pipe. The handler and direct
 * callers both go through NoteHangUp, which touches only sig_atomic_t state and calls write, as a
 * signal handler must. Nothing here clears the flag or drains the pipe, so the wait descriptor
 * stays readable.
 */
#include "platform/hang_up.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGHUP, SIGTERM, SIGINT};

volatile sig_atomic_t noted = 0;
volatile sig_atomic_t wakeRead = -1;
volatile sig_atomic_t wakeWrite = -1;
volatile sig_atomic_t alsoWakes = -1;

void WakeByte(int fd) {
  if (fd < 0) return;
  char byte = 1;
  if (write(fd, &byte, 1) < 0) {
    // A full pipe is already readable.
  }
}

void OnSignal(int) {
  int saved = errno;
  NoteHangUp();
  errno = saved;
}

}  // namespace

void InstallHangUpSignals() {
  if (wakeWrite < 0) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
      wakeRead = ends[0];
      wakeWrite = ends[1];
    }
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  // No SA_RESTART: a blocked write to a stalled caller ends with EINTR.
  action.sa_flags = 0;
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

bool HangUpSignalled() { return noted != 0; }

int HangUpWaitFd() { return wakeRead; }

void SetHangUpAlsoWakes(int fd) {
  alsoWakes = fd;
  // A hang-up noted before this descriptor was registered sent it no byte, so it gets one now.
  if (fd >= 0 && noted) WakeByte(fd);
}

void NoteHangUp() {
  // The flag goes first, so whoever the bytes wake already finds HangUpSignalled true.
  noted = 1;
  WakeByte(wakeWrite);
  WakeByte(alsoWakes);
}
