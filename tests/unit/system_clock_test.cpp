// The clock: date and time texts, seconds since midnight to the hundredth, the slices of
// the date text, day numbers, and the platform's local clock.
#include "core/system_clock.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <vector>

#include "console/terminal/local_clock.hpp"
#include "core/text_slices.hpp"

namespace rug {
namespace {

ClockReading at(int hour, int minute, int second, int hundredth) {
  ClockReading r;
  r.hour = hour;
  r.minute = minute;
  r.second = second;
  r.hundredth = hundredth;
  return r;
}

ClockReading on(int year, int month, int day) {
  ClockReading r;
  r.year = year;
  r.month = month;
  r.day = day;
  return r;
}

// Hands out its readings in order, one per read, and counts the reads.
class ScriptedClock : public Clock {
 public:
  explicit ScriptedClock(std::vector<ClockReading> readings) : readings_(std::move(readings)) {}
  ClockReading read() override { return readings_.at(reads_++); }
  std::size_t reads() const { return reads_; }

 private:
  std::vector<ClockReading> readings_;
  std::size_t reads_ = 0;
};

TEST(SystemClockTest, EveryOperationTakesItsOwnReading) {
  ClockReading first = on(2024, 3, 7);
  first.hour = 23;
  first.minute = 59;
  first.second = 59;
  first.hundredth = 99;
  ClockReading second = on(2024, 3, 8);
  ScriptedClock clock({first, second, second, first});
  EXPECT_EQ(dateText(clock), "03-07-2024");
  EXPECT_EQ(dateText(clock), "03-08-2024");
  EXPECT_EQ(timeText(clock), "00:00:00");
  EXPECT_EQ(secondsSinceMidnight(clock), 86399.9921875f);
  EXPECT_EQ(clock.reads(), 4u);
}

TEST(SystemClockTest, DateTextAndItsSlices) {
  const Text date = dateTextOf(on(2024, 3, 7));
  EXPECT_EQ(date, "03-07-2024");
  EXPECT_EQ(midText(date, 4, 2), "07");
  EXPECT_EQ(leftText(date, 2), "03");
  EXPECT_EQ(rightText(date, 4), "2024");
  struct Case {
    ClockReading reading;
    const char* text;
  };
  const Case cases[] = {
      {on(1900, 1, 1), "01-01-1900"}, {on(1999, 12, 31), "12-31-1999"},
      {on(2000, 1, 1), "01-01-2000"}, {on(2099, 12, 31), "12-31-2099"},
      // Outside 1900-2099 the year is written as it is.
      {on(1899, 12, 31), "12-31-1899"}, {on(2100, 1, 1), "01-01-2100"},
      {on(999, 6, 5), "06-05-0999"}, {on(12345, 6, 5), "06-05-12345"},
      {on(-5, 6, 5), "06-05--0005"},
  };
  for (const Case& c : cases) EXPECT_EQ(dateTextOf(c.reading), c.text);
}

TEST(SystemClockTest, TimeTextRoundsToTheSecondHalvesUp) {
  struct Case {
    ClockReading reading;
    const char* text;
  };
  const Case cases[] = {
      {at(9, 5, 2, 49), "09:05:02"},   {at(9, 5, 2, 50), "09:05:03"},
      {at(9, 59, 59, 50), "10:00:00"}, {at(9, 58, 59, 99), "09:59:00"},
      {at(23, 59, 59, 49), "23:59:59"}, {at(23, 59, 59, 50), "24:00:00"},
      {at(23, 59, 59, 99), "24:00:00"}, {at(0, 0, 0, 0), "00:00:00"},
      {at(12, 34, 56, 78), "12:34:57"},
  };
  for (const Case& c : cases) EXPECT_EQ(timeTextOf(c.reading), c.text);
}

TEST(SystemClockTest, SecondsSinceMidnight) {
  struct Case {
    ClockReading reading;
    double seconds;
  };
  const Case cases[] = {
      {at(0, 0, 0, 0), 0.0},
      {at(0, 0, 0, 1), 0.009999999776482582},
      {at(0, 1, 0, 0), 60.0},
      {at(12, 34, 56, 78), 45296.78125},
      {at(23, 59, 59, 99), 86399.9921875},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<double>(secondsOf(c.reading)), c.seconds);
  const float beforeMidnight = secondsOf(at(23, 59, 59, 99));
  const float afterMidnight = secondsOf(at(0, 0, 0, 1));
  EXPECT_LT(afterMidnight, beforeMidnight);
  EXPECT_NEAR(beforeMidnight - afterMidnight, 86400.0f, 0.02f);
}

// Every hundredth of the day gives the single nearest to it, checked with integers: a
// positive single is F × 2^E with F the 24-bit significand, so 100 × (single - N/100)
// is D × 2^E with D = 100 F - N 2^-E, and the single is nearest when |D| is below half
// of 100 times the gap to the neighbour on that side (50, or 25 below a power of two).
TEST(SystemClockTest, EveryHundredthOfTheDayGivesTheNearestSingle) {
  ASSERT_EQ(secondsOf(at(0, 0, 0, 0)), 0.0f);
  std::uint32_t previousBits = 0;
  int failures = 0;
  for (std::int64_t n = 1; n < 8'640'000 && failures < 5; ++n) {
    const ClockReading reading = at(static_cast<int>(n / 360'000), static_cast<int>(n / 6000 % 60),
                                    static_cast<int>(n / 100 % 60), static_cast<int>(n % 100));
    const auto bits = std::bit_cast<std::uint32_t>(secondsOf(reading));
    const std::int64_t significand = (bits & 0x7FFFFF) | 0x800000;
    const int exponent = static_cast<int>(bits >> 23) - 150;  // normal and below 2^17 here
    const std::int64_t d = 100 * significand - (n << -exponent);
    const std::int64_t limit = d > 0 && significand == 0x800000 ? 25 : 50;
    // Positive singles order like their bit patterns: strictly increasing means distinct.
    if ((d < 0 ? -d : d) >= limit || bits <= previousBits) {
      ++failures;
      ADD_FAILURE() << "hundredths " << n << " give the single with bits 0x" << std::hex << bits;
    }
    previousBits = bits;
  }
}

TEST(SystemClockTest, DayNumbersCountMidnights) {
  EXPECT_EQ(dayNumber(on(1970, 1, 1)), 0);
  EXPECT_EQ(dayNumber(on(2024, 3, 7)), 19789);
  EXPECT_EQ(dayNumber(on(1969, 12, 31)), -1);
  struct Step {
    ClockReading before, after;
  };
  const Step steps[] = {
      {on(2024, 2, 28), on(2024, 2, 29)}, {on(2024, 2, 29), on(2024, 3, 1)},
      {on(2023, 2, 28), on(2023, 3, 1)},  {on(2000, 2, 29), on(2000, 3, 1)},
      {on(1900, 2, 28), on(1900, 3, 1)},  {on(2023, 12, 31), on(2024, 1, 1)},
      {on(2024, 4, 30), on(2024, 5, 1)},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(dayNumber(s.after) - dayNumber(s.before), 1)
        << s.after.year << "-" << s.after.month << "-" << s.after.day;
  }
  // Every day of two centuries against the standard calendar.
  using namespace std::chrono;
  for (sys_days day = sys_days{year{1900} / January / 1}; day < sys_days{year{2101} / January / 1};
       day += days{1}) {
    const year_month_day ymd{day};
    const ClockReading r = on(static_cast<int>(ymd.year()), static_cast<int>(unsigned{ymd.month()}),
                              static_cast<int>(unsigned{ymd.day()}));
    if (dayNumber(r) != day.time_since_epoch().count()) {
      ADD_FAILURE() << dateTextOf(r);
      break;
    }
  }
}

// A reading of the platform clock lies between two readings of the same clock taken by
// other means just before and just after it.
TEST(LocalClockTest, ReadsTheLocalTimeOfDay) {
  LocalClock clock;
  const auto hundredthsOf = [](const ClockReading& r) {
    return dayNumber(r) * 8'640'000 + ((r.hour * 60LL + r.minute) * 60 + r.second) * 100 +
           r.hundredth;
  };
  // The standard library's clock and calendar, as every platform has them.
  const auto reference = [] {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto sinceSecond = now - std::chrono::system_clock::from_time_t(seconds);
    const std::tm local = *std::localtime(&seconds);
    ClockReading r = on(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
    r.second = local.tm_sec;
    r.hundredth = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10);
    return r;
  };
  const ClockReading before = reference();
  const ClockReading reading = clock.read();
  const ClockReading after = reference();
  EXPECT_LE(hundredthsOf(before), hundredthsOf(reading));
  EXPECT_LE(hundredthsOf(reading), hundredthsOf(after));
  EXPECT_GE(reading.hundredth, 0);
  EXPECT_LE(reading.hundredth, 99);
  EXPECT_EQ(dateTextOf(reading).size(), 10u);
  EXPECT_EQ(timeTextOf(reading).size(), 8u);
}

}  // namespace
}  // namespace rug
