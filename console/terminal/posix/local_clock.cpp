#include "console/terminal/local_clock.hpp"

#include <ctime>

namespace rug {

LocalClock::LocalClock() { tzset(); }

ClockReading LocalClock::read() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Every reading is fresh; only the turning of a second into a calendar date and time,
  // the same for the whole second, is kept from the last reading of that second.
  if (!cacheValid_ || now.tv_sec != cachedSecond_) {
    const time_t seconds = now.tv_sec;
    std::tm local{};
    cachedReading_ = ClockReading{};
    cacheValid_ = localtime_r(&seconds, &local) != nullptr;  // false beyond the calendar
    if (cacheValid_) {
      cachedReading_.year = local.tm_year + 1900;
      cachedReading_.month = local.tm_mon + 1;
      cachedReading_.day = local.tm_mday;
      cachedReading_.hour = local.tm_hour;
      cachedReading_.minute = local.tm_min;
      // A leap second stays in its minute.
      cachedReading_.second = local.tm_sec < 60 ? local.tm_sec : 59;
      cachedSecond_ = now.tv_sec;
    } else {
      return cachedReading_;
    }
  }
  ClockReading reading = cachedReading_;
  reading.hundredth = static_cast<int>(now.tv_nsec / 10'000'000);
  return reading;
}

long long LocalClock::nsToNextHundredth() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long kHundredthNs = 10'000'000;
  return kHundredthNs - now.tv_nsec % kHundredthNs;  // a wait that long ends on the step
}

}  // namespace rug
