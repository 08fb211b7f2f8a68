// The platform's local clock: the wall-clock time in the local zone, summer time
// included. Each call reads the clock afresh; the calendar date and time of a second
// are worked out once and kept for the rest of that second.
#pragma once

#include "core/system_clock.hpp"

namespace rug {

class LocalClock : public Clock {
 public:
  // Loads the local zone's rules once, so that a reading allocates nothing.
  LocalClock();
  // Cuts the part of the second below the hundredth; never fails.
  ClockReading read() override;
  long long nsToNextHundredth() override;

 private:
  long long cachedSecond_ = 0;  // the second whose calendar reading is kept
  bool cacheValid_ = false;
  ClockReading cachedReading_;
};

}  // namespace rug
