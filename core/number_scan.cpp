#include "core/number_scan.hpp"

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/std_compat.hpp"

namespace rug {
namespace {

// Significant digits of a decimal significand that take part in its value; later ones
// only shift the magnitude.
constexpr int kSignificantDigits = 18;

// Exponent digits stop accumulating here: anything this large already lies far beyond
// the double range either way, and the sum with the point's shift cannot overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// The smallest magnitude that rounds to single infinity: the largest single plus half
// of its last unit, 2^128 - 2^103 (exact in a double). Ties go to even, which is upward
// here, so this value itself overflows.
constexpr double kSingleOverflow = 0x1.ffffffp127;

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of `c` as a digit of `base` (16 or 8), or -1.
int baseDigit(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (base == 16 && c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else if (base == 16 && c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  }
  return d < base ? d : -1;
}

// Integers up to 2^53 and powers of ten up to 10^22 are exact in a double.
constexpr std::uint64_t kExactSignificand = std::uint64_t{1} << 53;
constexpr std::int64_t kExactPowers = 22;
constexpr std::array<double, kExactPowers + 1> kPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

struct RoundedDecimal {
  double magnitude = 0.0;
  bool tooLarge = false;
};

// digits × 10^power, correctly rounded to a double (nearest, ties to even). `digits`
// holds 1 to 18 decimal digits without leading zeros; `significand` is their value.
RoundedDecimal roundDecimal(const std::array<char, kSignificantDigits>& digits, int count,
                            std::uint64_t significand, std::int64_t power) {
#if FLT_EVAL_METHOD == 0
  // Both operands exact in a double, so the one product or quotient is correctly rounded.
  if (significand <= kExactSignificand && power >= -kExactPowers && power <= kExactPowers) {
    const auto x = static_cast<double>(significand);
    const double scale = kPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
    return {power < 0 ? x / scale : x * scale, false};
  }
#endif
  // The value lies in [10^(count-1+power), 10^(count+power)).
  const std::int64_t order = count + power;
  if (order > 310) return {std::numeric_limits<double>::infinity(), true};
  if (order < -325) return {0.0, false};  // below half the smallest subnormal

  std::array<char, kSignificantDigits + 8> buffer{};
  std::size_t length = 0;
  for (int k = 0; k < count; ++k) buffer[length++] = digits[static_cast<std::size_t>(k)];
  buffer[length++] = 'e';
  const auto written = std::to_chars(buffer.data() + length, buffer.data() + buffer.size(),
                                     static_cast<int>(power));
  const char* end = written.ptr;

  double value = 0.0;
  if (!readDouble(buffer.data(), end, value)) {
    // Out of range in either direction; the order of magnitude tells which.
    if (order > 0) return {std::numeric_limits<double>::infinity(), true};
    return {0.0, false};
  }
  return {value, false};
}

// Where a decimal scan stands: the next character to look at, and the end of what the
// number has taken so far (blanks after its last character are not part of it).
struct DecimalCursor {
  std::string_view text;
  std::size_t next = 0;
  std::size_t end = 0;

  bool atAnyOf(std::string_view chars) const {
    return next < text.size() && chars.find(text[next]) != std::string_view::npos;
  }
};

// An optional sign at the cursor; true for a minus.
bool takeSign(DecimalCursor& at) {
  if (!at.atAnyOf("+-")) return false;
  const bool negative = at.text[at.next] == '-';
  at.end = ++at.next;
  return negative;
}

// The digits and the point of a decimal number.
struct DecimalDigits {
  std::array<char, kSignificantDigits> kept{};
  int count = 0;                  // digits kept, leading zeros not counted
  std::uint64_t significand = 0;  // the kept digits as a number, below 10^18
  std::int64_t shift = 0;  // power of ten that the point and dropped digits contribute
  bool anyDigit = false;
  bool point = false;
  std::int64_t whole = 0;  // the integer part, saturating just past the int32 range
};

// Once the significand is full, the digits from `i` on only move the point: runs over them,
// and the blanks between them, at once. Returns the index of the last of them.
std::size_t dropDigits(std::string_view text, std::size_t i, DecimalDigits& digits) {
  std::int64_t dropped = 1;
  std::size_t last = i;
  for (std::size_t k = i + 1; k < text.size(); ++k) {
    if (isDigit(text[k])) {
      ++dropped;
      last = k;
    } else if (!isBlank(text[k])) {
      break;
    }
  }
  if (!digits.point) digits.shift += dropped;
  return last;
}

// One digit `c` of the significand at index `i`; returns the index of the last character
// it took (later ones where digits are dropped).
std::size_t takeDigit(std::string_view text, std::size_t i, DecimalDigits& digits) {
  const char c = text[i];
  const int d = c - '0';
  digits.anyDigit = true;
  if (!digits.point && digits.whole <= -kInt32Min) digits.whole = digits.whole * 10 + d;
  if (digits.count == 0 && d == 0) {
    if (digits.point) --digits.shift;
  } else if (digits.count < kSignificantDigits) {
    digits.kept[static_cast<std::size_t>(digits.count++)] = c;
    digits.significand = digits.significand * 10 + static_cast<std::uint64_t>(d);
    if (digits.point) --digits.shift;
  } else {
    return dropDigits(text, i, digits);
  }
  return i;
}

// Digits with at most one point, blanks among them skipped.
DecimalDigits readDigits(DecimalCursor& at) {
  DecimalDigits digits;
  const std::string_view text = at.text;
  for (; at.next < text.size(); ++at.next) {
    const char c = text[at.next];
    if (isDigit(c)) {
      at.next = takeDigit(text, at.next, digits);
    } else if (c == '.' && !digits.point) {
      digits.point = true;
    } else if (isBlank(c)) {
      continue;
    } else {
      break;
    }
    at.end = at.next + 1;
  }
  return digits;
}

// An optional exponent: a letter E, e, D or d, an optional sign and digits (an exponent
// letter without digits adds 0). Sets `present` when the letter is there.
std::int64_t readExponent(DecimalCursor& at, bool& present) {
  at.next = skipBlanks(at.text, at.next);
  present = at.atAnyOf("EeDd");
  if (!present) return 0;
  at.end = ++at.next;
  at.next = skipBlanks(at.text, at.next);
  const bool negative = takeSign(at);
  std::int64_t exponent = 0;
  for (; at.next < at.text.size(); ++at.next) {
    const char c = at.text[at.next];
    if (isBlank(c)) continue;
    if (!isDigit(c)) break;
    if (exponent < kExponentCap) exponent = exponent * 10 + (c - '0');
    at.end = at.next + 1;
  }
  return negative ? -exponent : exponent;
}

NumberScan scanDecimal(std::string_view text, std::size_t start) {
  DecimalCursor at{text, skipBlanks(text, start), start};
  const bool negative = takeSign(at);
  const DecimalDigits digits = readDigits(at);
  bool hasExponent = false;
  const std::int64_t exponent = readExponent(at, hasExponent);
  NumberScan scan;
  scan.endIndex = at.end;

  if (!digits.anyDigit) return scan;  // 0, sign and exponent dropped

  if (!digits.point && !hasExponent) {
    const std::int64_t signedWhole = negative ? -digits.whole : digits.whole;
    if (signedWhole >= kInt32Min && signedWhole <= kInt32Max) {
      scan.isWhole = true;
      scan.wholeValue = static_cast<std::int32_t>(signedWhole);
    }
  }

  if (digits.count == 0) return scan;  // only zeros: +0 whatever the sign
  const RoundedDecimal rounded =
      roundDecimal(digits.kept, digits.count, digits.significand, digits.shift + exponent);
  scan.tooLarge = rounded.tooLarge;
  if (rounded.magnitude != 0.0) {
    scan.realValue = negative ? -rounded.magnitude : rounded.magnitude;
  }
  return scan;
}

NumberScan scanBased(std::string_view text, std::size_t start, int base) {
  NumberScan scan;
  DecimalCursor sign{text, start, start};
  const bool negative = takeSign(sign);
  std::size_t i = sign.next;
  std::uint64_t digitsValue = 0;
  bool anyDigit = false;
  for (; i < text.size(); ++i) {
    const int d = baseDigit(text[i], base);
    if (d < 0) break;
    anyDigit = true;
    if (!scan.digitsOverflow) {
      digitsValue = digitsValue * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      if (digitsValue > std::numeric_limits<std::uint32_t>::max()) scan.digitsOverflow = true;
    }
  }
  scan.endIndex = i;
  if (!anyDigit || scan.digitsOverflow) return scan;

  const auto u = static_cast<std::uint32_t>(digitsValue);
  const std::uint32_t bits = negative ? 0u - u : u;
  auto value = static_cast<std::int32_t>(bits);  // two's complement reading of the 32 bits
  const std::int64_t signedDigits =
      negative ? -static_cast<std::int64_t>(digitsValue) : static_cast<std::int64_t>(digitsValue);
  scan.isWhole = signedDigits >= kInt32Min && signedDigits <= kInt32Max;
  const bool longSuffix = i < text.size() && text[i] == '&';
  if (scan.isWhole && value >= 0 && value <= 0xFFFF && !longSuffix) {
    value = static_cast<std::int16_t>(value);  // the 16-bit reading of small values
  }
  scan.wholeValue = value;
  scan.realValue = value;
  return scan;
}

// The number of a line read up to its type suffix, or the message that refuses it.
struct LineNumber {
  EntryVerdict verdict = EntryVerdict::Accepted;
  NumberScan scan;
  std::size_t rest = 0;  // index just past the number and its suffix
};

LineNumber readNumber(std::string_view line) {
  LineNumber result;
  std::size_t i = skipBlanks(line, 0);
  int base = 10;
  if (i < line.size() && line[i] == '&') {
    ++i;
    base = 8;
    if (i < line.size() && (line[i] == 'H' || line[i] == 'h')) {
      base = 16;
      ++i;
    } else if (i < line.size() && (line[i] == 'O' || line[i] == 'o')) {
      ++i;
    }
  }
  result.scan = scanNumber(line, i, base);
  NumberScan& scan = result.scan;
  if (scan.digitsOverflow) {
    result.verdict = EntryVerdict::Overflow;
    return result;
  }

  std::size_t j = base == 10 ? skipBlanks(line, scan.endIndex) : scan.endIndex;
  result.rest = scan.endIndex;
  if (j < line.size()) {
    const char suffix = line[j];
    if (suffix == '%' || suffix == '&' || suffix == '!' || suffix == '#') {
      result.rest = j + 1;
      if (suffix == '%') {
        if (!scan.isWhole || scan.wholeValue < -32768 || scan.wholeValue > 32767) {
          result.verdict = EntryVerdict::TypeMismatch;
        }
      } else if (suffix == '&') {
        if (!scan.isWhole) result.verdict = EntryVerdict::TypeMismatch;
      } else {
        scan.isWhole = false;
      }
    }
  }
  return result;
}

bool onlyBlanksFrom(std::string_view line, std::size_t i) {
  return skipBlanks(line, i) == line.size();
}

// The largest whole number not above x. Below 2^52 in magnitude the cut to a 64-bit integer
// is exact; from there on every double is whole already. (Done here so that the program
// calls nothing of the maths library.)
double wholeBelow(double x) {
  if (!(x < 0x1p52 && x > -0x1p52)) return x;
  const double cut = static_cast<double>(static_cast<std::int64_t>(x));
  return cut > x ? cut - 1.0 : cut;
}

// Nearest integer, ties to even, whatever the floating-point environment says.
double roundHalfEven(double x) {
  double r = wholeBelow(x);
  const double fraction = x - r;  // exact, as r lies within 1 below x
  const double half = r * 0.5;    // exact; a whole number where r is even
  if (fraction > 0.5 || (fraction == 0.5 && wholeBelow(half) != half)) r += 1.0;
  return r;
}

// The number of a line as a 32-bit signed integer: whole numbers as they are, others
// rounded, ties to even; beyond the range, "Overflow".
IntegerReading toInteger(const NumberScan& scan) {
  if (scan.isWhole) return {EntryVerdict::Accepted, scan.wholeValue};
  if (scan.tooLarge) return {EntryVerdict::Overflow, 0};
  const double rounded = roundHalfEven(scan.realValue);
  if (rounded < static_cast<double>(kInt32Min) || rounded > static_cast<double>(kInt32Max)) {
    return {EntryVerdict::Overflow, 0};
  }
  return {EntryVerdict::Accepted, static_cast<std::int32_t>(rounded)};
}

// The number of a line as the nearest single, ties to even; a result too small for a
// single is 0, never -0; one that rounds beyond the largest single, "Overflow".
SingleReading toSingle(const NumberScan& scan) {
  if (scan.tooLarge || std::fabs(scan.realValue) >= kSingleOverflow) {
    return {EntryVerdict::Overflow, 0.0f};
  }
  const auto value = static_cast<float>(scan.realValue);
  return {EntryVerdict::Accepted, value == 0.0f ? 0.0f : value};
}

// A whole line read into a target: the number's own refusal first, then the target's, and
// the line is accepted only where nothing but blanks follows the number.
template <typename Reading>
Reading readLine(std::string_view line, Reading (*toTarget)(const NumberScan&)) {
  const LineNumber number = readNumber(line);
  if (number.verdict != EntryVerdict::Accepted) return Reading{number.verdict, {}};
  const Reading reading = toTarget(number.scan);
  if (reading.verdict != EntryVerdict::Accepted) return reading;
  if (!onlyBlanksFrom(line, number.rest)) return Reading{EntryVerdict::Refused, {}};
  return reading;
}

}  // namespace

NumberScan scanNumber(std::string_view text, std::size_t start, int base) {
  if (start > text.size()) start = text.size();
  if (base == 16 || base == 8) return scanBased(text, start, base);
  return scanDecimal(text, start);
}

IntegerReading readInteger(std::string_view line) {
  return readLine<IntegerReading>(line, toInteger);
}

SingleReading readSingle(std::string_view line) { return readLine<SingleReading>(line, toSingle); }

}  // namespace rug
