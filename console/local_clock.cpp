/*
 * Turns the system's real-time clock into local calendar fields, using the time zone rules that
 * the constructor loads because localtime_r need not load them.
 */
#include "console/local_clock.hpp"

#include <ctime>

namespace rug {

LocalClock::LocalClock() { tzset(); }

ClockReading LocalClock::read() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t seconds = now.tv_sec;
  std::tm local{};
  ClockReading reading;
  if (localtime_r(&seconds, &local) == nullptr) return reading;  // beyond the calendar
  reading.year = local.tm_year + 1900;
  reading.month = local.tm_mon + 1;
  reading.day = local.tm_mday;
  reading.hour = local.tm_hour;
  reading.minute = local.tm_min;
  reading.second = local.tm_sec < 60 ? local.tm_sec : 59;  // a leap second stays in its minute
  // Division truncates, so 999,999,999 ns gives 99, never 100.
  reading.hundredth = static_cast<int>(now.tv_nsec / 10'000'000);
  return reading;
}

}  // namespace rug
