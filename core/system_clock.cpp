#include "core/system_clock.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/std_compat.hpp"

namespace rug {
namespace {

// The three numbers of a date or time text, each zero-padded to its width (a minus sign
// before the digits), with `separator` between them, made in a buffer and turned into the
// text once: the live counter makes four of these a pass.
struct NumberField {
  long long value;
  int width;
};

// Writes one field backwards, ending at `end`; returns where it begins.
char* putBackwards(char* end, NumberField field) {
  unsigned long long magnitude = field.value < 0 ? 0 - static_cast<unsigned long long>(field.value)
                                                 : static_cast<unsigned long long>(field.value);
  char* first = end;
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (long long pad = field.width - (end - first); pad > 0; --pad) *--first = '0';
  if (field.value < 0) *--first = '-';
  return first;
}

Text threeFields(NumberField a, NumberField b, NumberField c, char separator) {
  // Each field is at most 20 digits and a sign, its width at most 4.
  char text[3 * 24];
  char* first = putBackwards(text + sizeof text, c);
  *--first = separator;
  first = putBackwards(first, b);
  *--first = separator;
  first = putBackwards(first, a);
  return Text(first, text + sizeof text);
}

}  // namespace

Text dateText(Clock& clock) { return dateTextOf(clock.read()); }
Text timeText(Clock& clock) { return timeTextOf(clock.read()); }
float secondsSinceMidnight(Clock& clock) { return secondsOf(clock.read()); }

Text dateTextOf(const ClockReading& reading) {
  // For 1900-2099 the century digits 19 or 20 and the two-digit rest are the year itself.
  return threeFields({reading.month, 2}, {reading.day, 2}, {reading.year, 4}, '-');
}

Text timeTextOf(const ClockReading& reading) {
  int hour = reading.hour, minute = reading.minute, second = reading.second;
  if (reading.hundredth >= 50) {
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  }
  return threeFields({hour, 2}, {minute, 2}, {second, 2}, ':');
}

float secondsOf(const ClockReading& reading) {
  const long long hundredths =
      ((60LL * reading.hour + reading.minute) * 60 + reading.second) * 100 + reading.hundredth;
  if (hundredths == 0) return 0.0f;
  const std::uint64_t n = hundredths < 0 ? 0 - static_cast<std::uint64_t>(hundredths)
                                         : static_cast<std::uint64_t>(hundredths);
  // q = n × 2^k / 100 with k chosen to give q 24 bits: n × 2^k in [2^30, 2^31) puts q in
  // [2^23, 2^25), and one step down where needed brings it below 2^24. q is then rounded
  // to nearest, ties to even, and scaled back exactly. Clock readings take the first
  // branch, a division by the constant 100.
  int k = 31 - static_cast<int>(std::bit_width(n));
  const std::uint64_t limit = std::uint64_t{100} << 24;
  if (k >= 0 ? (n << k) >= limit : n >= (limit << -k)) --k;
  std::uint64_t q = 0, remainder = 0, den = 100;
  if (k >= 0) {
    const std::uint64_t num = n << k;
    q = num / 100;
    remainder = num % 100;
  } else {
    den <<= -k;
    q = n / den;
    remainder = n % den;
  }
  if (2 * remainder > den || (2 * remainder == den && (q & 1) != 0)) ++q;
  if (q == std::uint64_t{1} << 24) {  // rounded up into the next binade
    q >>= 1;
    --k;
  }
  // q × 2^-k with q in [2^23, 2^24): always a normal single, as |n| < 2^63.
  const auto field = static_cast<std::uint32_t>(127 + 23 - k);
  const std::uint32_t sign = hundredths < 0 ? 0x80000000u : 0u;
  return bitCast<float>(sign | field << 23 | (static_cast<std::uint32_t>(q) & 0x7FFFFF));
}

long long dayNumber(const ClockReading& reading) {
  // Months outside 1-12 carry into the year; days outside the month simply count on.
  long long year = reading.year;
  long long month = reading.month - 1;
  year += month >= 0 ? month / 12 : (month - 11) / 12;
  month = ((month % 12) + 12) % 12 + 1;
  // Days since 0000-03-01 in 400-year eras of 146,097 days, counting from March so that
  // the leap day comes last in its year.
  if (month <= 2) --year;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yearOfEra = year - era * 400;
  const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + reading.day - 1;
  const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;  // 719,468 days from 0000-03-01 to 1970-01-01
}

}  // namespace rug
