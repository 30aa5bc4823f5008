/*
 * Supplies the real time and real waiting. Now reads the wall clock, which can be set while the
 * program runs, whereas SleepUnlessHungUp measures its span on the steady clock and so is not
 * stretched or cut by such a change.
 */
#include "platform/clock.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "platform/hang_up.h"

LocalTime SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // second_ starts at -1, so the first call fills the calendar; later calls within the same second
  // renew just the milliseconds.
  if (now.tv_sec != second_) {
    tm local{};
    localtime_r(&now.tv_sec, &local);
    calendar_ = {local.tm_year + 1900,
                 local.tm_mon + 1,
                 local.tm_mday,
                 local.tm_hour,
                 local.tm_min,
                 local.tm_sec,
                 0};
    second_ = now.tv_sec;
  }
  LocalTime time = calendar_;
  time.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return time;
}

void SystemClock::Sleep(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // nanosleep stores the unslept rest in left, so a signal neither shortens the sleep nor starts
  // it over.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void SystemClock::SleepUnlessHungUp(int milliseconds) {
  using namespace std::chrono;
  const auto end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // With no wake descriptor, ppoll is given no entries and acts as a plain sleep that a signal can
  // interrupt.
  pollfd wake = {HangUpWaitFd(), POLLIN, 0};
  while (!HangUpSignalled()) {
    const auto left = duration_cast<nanoseconds>(end - steady_clock::now()).count();
    if (left <= 0) return;
    const timespec span{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    // The wake descriptor turns readable at a signal that came just before the wait, too.
    ppoll(&wake, wake.fd >= 0 ? 1 : 0, &span, nullptr);
  }
}

int64_t MillisecondOfDay(const LocalTime& now) {
  // 01:02:03.004 gives 3723 seconds and so 3723004.
  return ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
}

int MillisecondsToNextMinute(const LocalTime& now) {
  // 59.250 seconds leave 750, and exactly 0 leaves the full 60000. The remainder keeps a leap
  // second in range: 60.250 gives 59750.
  return 60000 - (now.second * 1000 + now.millisecond) % 60000;
}
