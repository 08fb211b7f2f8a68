// The browser's local clock for the web build: the date and time of day in the page's
// time zone, summer time included. Each call reads the clock afresh; the calendar date
// and time of a second are worked out once and kept for the rest of that second.
#pragma once

#include "core/system_clock.hpp"

namespace rug {

class WebClock : public Clock {
 public:
  ClockReading read() override;
  long long nsToNextHundredth() override;

 private:
  double cachedSecond_ = 0;  // the second (since 1970) whose calendar reading is kept
  bool cacheValid_ = false;
  ClockReading cachedReading_;
};

}  // namespace rug
