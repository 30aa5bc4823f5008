#include "platform/clock.h"

#include <cerrno>
#include <ctime>

LocalTime SystemClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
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
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int64_t MillisecondOfDay(const LocalTime& now) {
  return ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
}

int MillisecondsToNextMinute(const LocalTime& now) {
  return 60000 - (now.second * 1000 + now.millisecond) % 60000;
}
