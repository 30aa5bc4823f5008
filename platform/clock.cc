#include "platform/clock.h"

#include <cerrno>
#include <ctime>

LocalTime SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The key wait asks several times a pass; the calendar is worked out once a second.
  static time_t second = -1;
  static tm local{};
  if (now.tv_sec != second) {
    localtime_r(&now.tv_sec, &local);
    second = now.tv_sec;
  }
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000)};
}

void SystemClock::Sleep(int milliseconds) {
  timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int MillisecondsToNextMinute(const LocalTime& now) {
  return 60000 - (now.second * 1000 + now.millisecond) % 60000;
}
