// A clock for tests: it shows a set reading, optionally stepping on by some hundredths
// with every reading.
#pragma once

#include "core/system_clock.hpp"

namespace rug::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(ClockReading start = {2024, 3, 7, 9, 5, 3, 0}, int hundredthsPerRead = 0)
      : now_(start), step_(hundredthsPerRead) {}

  ClockReading read() override {
    const ClockReading shown = now_;
    advance(step_);
    ++reads;
    return shown;
  }
  long long nsToNextHundredth() override { return nsToNext; }
  void set(const ClockReading& r) { now_ = r; }
  // Moves the clock on (within one month, enough for the tests).
  void advance(int hundredths) {
    long long t = ((now_.hour * 60LL + now_.minute) * 60 + now_.second) * 100 + now_.hundredth;
    t += hundredths;
    while (t >= 8640000) {
      t -= 8640000;
      ++now_.day;
    }
    now_.hundredth = static_cast<int>(t % 100);
    now_.second = static_cast<int>(t / 100 % 60);
    now_.minute = static_cast<int>(t / 6000 % 60);
    now_.hour = static_cast<int>(t / 360000);
  }
  int reads = 0;
  long long nsToNext = 1'000'000;  // what the clock tells of its next hundredth

 private:
  ClockReading now_;
  int step_;
};

}  // namespace rug::testing
