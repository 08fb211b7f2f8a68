// The local clock in the browser: the date and time of day in the page's time zone,
// summer time included, worked out once per second.
#include "console/terminal/local_clock.hpp"

#include <emscripten.h>

namespace rug {

namespace {

// The browser's clock: whole milliseconds since 1970.
EM_JS(double, webNowMs, (), { return Date.now(); });

// The local date and time of a moment of the browser's clock: year, month, day, hours,
// minutes and seconds.
EM_JS(void, webLocalTimeAt, (double ms, int* fields), {
  const at = new Date(ms);
  const values = [at.getFullYear(), at.getMonth() + 1, at.getDate(), at.getHours(),
                  at.getMinutes(), at.getSeconds()];
  HEAP32.set(values, fields >> 2);
});

long long nowMs() { return static_cast<long long>(webNowMs()); }

}  // namespace

// The browser brings its zone's rules itself: nothing to load.
LocalClock::LocalClock() = default;

ClockReading LocalClock::read() {
  const long long ms = nowMs();
  const long long second = ms / 1000;
  // Every reading is fresh; only the turning of a second into a calendar date and time,
  // the same for the whole second, is kept from the last reading of that second.
  if (!cacheValid_ || second != cachedSecond_) {
    int f[6] = {};
    webLocalTimeAt(static_cast<double>(second * 1000), f);
    cachedReading_.year = f[0];
    cachedReading_.month = f[1];
    cachedReading_.day = f[2];
    cachedReading_.hour = f[3];
    cachedReading_.minute = f[4];
    cachedReading_.second = f[5];
    cachedSecond_ = second;
    cacheValid_ = true;
  }
  ClockReading reading = cachedReading_;
  reading.hundredth = static_cast<int>(ms % 1000 / 10);  // below it is cut off
  return reading;
}

// The browser's clock counts whole milliseconds, and so do its waits.
long long LocalClock::nsToNextHundredth() { return (10 - nowMs() % 10) * 1'000'000LL; }

}  // namespace rug
