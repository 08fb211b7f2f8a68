// The local date and time of day as the program shows and counts them: the date and
// time texts and the seconds since midnight.
#pragma once

#include "core/text.hpp"

namespace rug {

// One reading of the local clock; finer parts of the second are cut off, not rounded.
struct ClockReading {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredth = 0;
};

// A source of readings. Every call of read() looks at the clock afresh; a clock may keep
// the calendar date and time of the current second and add only the new hundredths.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading read() = 0;
  // Nanoseconds (at least 1) until the reading's hundredth next changes, so that a
  // loop showing the time can sleep until then. A clock that cannot tell says 1 ms.
  virtual long long nsToNextHundredth() { return 1'000'000; }
};

// Each of these takes one fresh reading of the clock.
Text dateText(Clock& clock);             // mm-dd-yyyy
Text timeText(Clock& clock);             // hh:mm:ss, rounded to the second
float secondsSinceMidnight(Clock& clock);

// The same, of a given reading.
// mm-dd-yyyy. A year outside 1900-2099 is written as it is, with at least four digits.
Text dateTextOf(const ClockReading& reading);
// hh:mm:ss, halves of a second rounded up; the hours are not wrapped (24:00:00).
Text timeTextOf(const ClockReading& reading);
// The single nearest to the reading's hundredths of a second since midnight, over 100.
float secondsOf(const ClockReading& reading);
// Days from 1970-01-01 to the reading's date (negative before it): for counting midnights.
long long dayNumber(const ClockReading& reading);

}  // namespace rug
