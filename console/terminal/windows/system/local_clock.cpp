// The local clock on Windows: the system's precise time, turned into the local zone's
// calendar (summer time included) once per second.
#include "console/terminal/local_clock.hpp"

#include <windows.h>

namespace rug {

namespace {

// The system time in units of 100 ns since 1601.
unsigned long long systemTicks() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

constexpr unsigned long long kTicksPerSecond = 10'000'000;
constexpr unsigned long long kTicksPerHundredth = 100'000;

}  // namespace

LocalClock::LocalClock() = default;

ClockReading LocalClock::read() {
  const unsigned long long ticks = systemTicks();
  const auto second = static_cast<long long>(ticks / kTicksPerSecond);
  if (!cacheValid_ || second != cachedSecond_) {
    FILETIME whole{};
    const unsigned long long secondTicks = ticks - ticks % kTicksPerSecond;
    whole.dwLowDateTime = static_cast<DWORD>(secondTicks & 0xFFFFFFFFu);
    whole.dwHighDateTime = static_cast<DWORD>(secondTicks >> 32);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    cacheValid_ = FileTimeToSystemTime(&whole, &utc) &&
                  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    if (!cacheValid_) return cachedReading_;
    cachedReading_ = ClockReading{local.wYear, local.wMonth, local.wDay, local.wHour,
                                  local.wMinute, local.wSecond < 60 ? local.wSecond : 59, 0};
    cachedSecond_ = second;
  }
  ClockReading reading = cachedReading_;
  reading.hundredth = static_cast<int>(ticks % kTicksPerSecond / kTicksPerHundredth);
  return reading;
}

long long LocalClock::nsToNextHundredth() {
  // The system time counts in 100 ns ticks: a wait that long ends on the step.
  const unsigned long long left = kTicksPerHundredth - systemTicks() % kTicksPerHundredth;
  return static_cast<long long>(left) * 100;
}

}  // namespace rug
