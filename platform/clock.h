#pragma once

#include <cstdint>

struct LocalTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The time of day and the passing of time. Tests use a virtual clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // The same, but only until a hang-up signal (platform/hang_up.h) arrives; at once when
  // one already has.
  virtual void SleepUnlessHungUp(int milliseconds) = 0;
};

class SystemClock : public Clock {
 public:
  LocalTime Now() override;
  void Sleep(int milliseconds) override;
  void SleepUnlessHungUp(int milliseconds) override;

 private:
  // The key wait asks several times a pass; the calendar is worked out once a second.
  int64_t second_ = -1;
  LocalTime calendar_;
};

// Milliseconds since midnight.
int64_t MillisecondOfDay(const LocalTime& now);
// Milliseconds from `now` until the clock's minute next changes (1 to 60000).
int MillisecondsToNextMinute(const LocalTime& now);
