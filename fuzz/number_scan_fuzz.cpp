// Fuzzing the reading of typed lines: any line of up to 255 bytes gets an outcome; blanks
// put into a plain decimal line change nothing; and a line of at most 18 significant
// digits in the plain decimal form reads as the C library reads the same text.
#include "core/number_scan.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using rug::EntryVerdict;

constexpr std::size_t kLineLimit = 255;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool knownVerdict(EntryVerdict v) {
  return v == EntryVerdict::Accepted || v == EntryVerdict::Refused ||
         v == EntryVerdict::Overflow || v == EntryVerdict::TypeMismatch;
}

bool sameSingle(float a, float b) {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Characters of a decimal line without a base prefix: inside such a line a blank can
// only separate parts of the number or parts of what is left after it.
bool isDecimalLine(std::string_view line) {
  for (const char c : line) {
    if (c == '\0' || std::strchr("0123456789+-.eEdD%!# \t\n", c) == nullptr) return false;
  }
  return true;
}

// The plain form [+-]digits[.digits][(E|e|D|d)[+-]digits] with no blanks, at most 18
// significant digits and a short exponent. On success `cText` is the same number in the
// C library's spelling and `whole` tells whether it has neither point nor exponent.
bool plainDecimal(std::string_view line, std::string& cText, bool& whole) {
  std::size_t i = 0;
  cText.clear();
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) cText += line[i++];
  int significant = 0;
  int digits = 0;
  bool point = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      ++digits;
      if (significant > 0 || c != '0') ++significant;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    cText += c;
  }
  if (digits == 0 || significant > 18) return false;
  whole = !point;
  if (i < line.size()) {
    if (line[i] == '\0' || std::strchr("EeDd", line[i]) == nullptr) return false;
    whole = false;
    cText += 'e';
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) cText += line[i++];
    const std::size_t first = i;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) cText += line[i];
    if (i == first || i - first > 6 || i != line.size()) return false;
  }
  return true;
}

void checkAgainstLibrary(std::string_view line) {
  std::string cText;
  bool whole = false;
  if (!plainDecimal(line, cText, whole)) return;
  const double expected = std::strtod(cText.c_str(), nullptr);  // correctly rounded

  const rug::NumberScan scan = rug::scanNumber(line, 0, 10);
  check(scan.endIndex == line.size());
  if (std::isinf(expected)) {
    check(scan.tooLarge);
  } else {
    check(!scan.tooLarge);
    check(scan.realValue == expected);
  }

  const rug::SingleReading single = rug::readSingle(line);
  if (std::isinf(expected) || std::fabs(expected) >= 0x1.ffffffp127) {
    check(single.verdict == EntryVerdict::Overflow);
  } else {
    check(single.verdict == EntryVerdict::Accepted);
    check(single.value == static_cast<float>(expected));
  }

  const rug::IntegerReading integer = rug::readInteger(line);
  const double nearest = std::nearbyint(expected);  // the default mode: ties to even
  const bool inRange = nearest >= -2147483648.0 && nearest <= 2147483647.0;
  if (whole && inRange) {
    check(integer.verdict == EntryVerdict::Accepted && integer.value == expected);
  } else if (inRange) {
    check(integer.verdict == EntryVerdict::Accepted);
    check(integer.value == static_cast<std::int32_t>(nearest));
  } else {
    check(integer.verdict == EntryVerdict::Overflow);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The last byte chooses where a blank goes in; the rest is the line.
  const std::size_t blankAt = data[size - 1];
  const std::string line(reinterpret_cast<const char*>(data), size - 1 < kLineLimit ? size - 1
                                                                                    : kLineLimit);

  const rug::IntegerReading integer = rug::readInteger(line);
  const rug::SingleReading single = rug::readSingle(line);
  check(knownVerdict(integer.verdict));
  check(knownVerdict(single.verdict));
  if (single.verdict == EntryVerdict::Accepted) check(std::isfinite(single.value));

  for (const int base : {10, 16, 8}) {
    const std::size_t start = line.empty() ? 0 : blankAt % line.size();
    const rug::NumberScan scan = rug::scanNumber(line, start, base);
    check(scan.endIndex >= start && scan.endIndex <= line.size());
    check(!scan.tooLarge || base == 10);
    check(!scan.digitsOverflow || base != 10);
  }

  if (isDecimalLine(line)) {
    std::string spaced = line;
    spaced.insert(blankAt % (line.size() + 1), 1, ' ');
    const rug::IntegerReading integer2 = rug::readInteger(spaced);
    const rug::SingleReading single2 = rug::readSingle(spaced);
    check(integer2.verdict == integer.verdict);
    check(integer2.verdict != EntryVerdict::Accepted || integer2.value == integer.value);
    check(single2.verdict == single.verdict);
    check(single2.verdict != EntryVerdict::Accepted || sameSingle(single2.value, single.value));
  }

  checkAgainstLibrary(line);
  return 0;
}
