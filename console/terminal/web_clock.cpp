#include "console/terminal/web_clock.hpp"

#include <emscripten.h>

namespace rug {

namespace {

// One reading of the browser's clock, in local time: year, month, day, hours, minutes,
// seconds and milliseconds.
EM_JS(void, webLocalTime, (int* fields), {
  const now = new Date();
  const values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                  now.getMinutes(), now.getSeconds(), now.getMilliseconds()];
  HEAP32.set(values, fields >> 2);
});

}  // namespace

ClockReading WebClock::read() {
  int f[7] = {};
  webLocalTime(f);
  ClockReading reading;
  reading.year = f[0];
  reading.month = f[1];
  reading.day = f[2];
  reading.hour = f[3];
  reading.minute = f[4];
  reading.second = f[5];
  reading.hundredth = f[6] / 10;  // the part below the hundredth is cut off
  return reading;
}

// The browser's clock counts whole milliseconds, and so do its waits.
long long WebClock::nsToNextHundredth() {
  int f[7] = {};
  webLocalTime(f);
  return (10 - f[6] % 10) * 1'000'000LL;
}

}  // namespace rug
