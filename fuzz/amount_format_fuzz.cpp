// Fuzz target for amount rendering. Input: one byte choosing the mask, then the bit
// pattern of a 32-bit (4 bytes) or 64-bit (8 bytes) amount. For every finite amount the
// line must keep its prefix and suffix, and the field must have the shape its form
// prescribes and read back as the amount within the two roundings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/amount_format.hpp"

namespace {

void check(bool ok, const char* what, const std::string& line) {
  if (ok) return;
  std::fprintf(stderr, "amount_format_fuzz: %s: \"%s\"\n", what, line.c_str());
  __builtin_trap();
}

constexpr const char* kMasks[] = {
    "Guadagno al mese:    Euro #########.##",
    "Guadagno al giorno:  Euro #########.##",
    "Guadagno all'ora:    Euro #########.##",
    "Guadagno al minuto:  Euro #########.##",
    "Guadagno al secondo: Euro #########.####",
    "Ora stai guadagnando Euro #########.##",
    "(Euro #########.########)",
    "##.#",
    "x##.#####################y",
    "######################.#",
};
constexpr unsigned kMaskCount = sizeof kMasks / sizeof kMasks[0];

// The mask text for a choice byte: one of the table, or a field shape built from it.
std::string maskText(std::uint8_t choice) {
  if (choice < 128) return kMasks[choice % kMaskCount];
  const int p = 2 + choice % 21;
  const int d = 1 + (choice / 21) % (23 - p);
  return "[" + std::string(static_cast<std::size_t>(p), '#') + "." +
         std::string(static_cast<std::size_t>(d), '#') + "]";
}

// Digits before the point of a magnitude: 0 below 1.
int integerDigits(long double x) {
  int n = 0;
  for (long double power = 1; x >= power; power *= 10) ++n;
  return n;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Counts the digits from `at`, moving `at` past them.
int digitRun(const std::string& s, std::size_t& at) {
  const std::size_t start = at;
  while (at < s.size() && isDigit(s[at])) ++at;
  return static_cast<int>(at - start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const bool single = size < 9;
  float f = 0;
  double value = 0;
  if (single) {
    std::memcpy(&f, data + 1, sizeof f);
    value = static_cast<double>(f);
  } else {
    std::memcpy(&value, data + 1, sizeof value);
  }
  if (!std::isfinite(value)) return 0;

  const rug::AmountMask mask = rug::parseMask(maskText(data[0]));
  const int p = mask.integerPositions;
  const int d = mask.decimalPlaces;
  const std::string line = single ? rug::formatAmount(mask, f) : rug::formatAmount(mask, value);

  check(line.size() >= mask.prefix.size() + mask.suffix.size(), "line too short", line);
  check(line.compare(0, mask.prefix.size(), mask.prefix) == 0, "prefix lost", line);
  check(line.compare(line.size() - mask.suffix.size(), mask.suffix.size(), mask.suffix) == 0,
        "suffix lost", line);
  const std::string field =
      line.substr(mask.prefix.size(), line.size() - mask.prefix.size() - mask.suffix.size());
  for (char c : field) {
    check(isDigit(c) || std::strchr(" -.%ED+", c) != nullptr, "stray character", line);
  }

  const bool negative = value < 0;
  const long double magnitude = std::fabs(static_cast<long double>(value));
  // Integer digits the rounded amount may have: the 16-digit rounding moves it by far
  // less than the relative margin, the field rounding by at most half a last unit.
  const long double halfUnit = 0.5L * std::pow(10.0L, -d);
  const int nLow = integerDigits(magnitude * (1 - 1e-12L));
  const int nHigh = integerDigits(magnitude * (1 + 1e-12L) + halfUnit);
  const int sign = negative ? 1 : 0;

  std::size_t at = 0;
  if (field.empty() || field[0] != '%') {
    // Fixed form: blanks, the sign, the integer digits (or one 0), ".", d decimals.
    check(static_cast<int>(field.size()) == p + 1 + d, "fixed form of wrong width", line);
    while (at < field.size() && field[at] == ' ') ++at;
    const std::size_t numberStart = at;
    if (negative) check(at < field.size() && field[at++] == '-', "sign missing", line);
    const std::size_t intStart = at;
    const int intRun = digitRun(field, at);
    check(intRun >= 1 && (intRun == 1 || field[intStart] != '0'), "bad integer part", line);
    const int n = field[intStart] == '0' ? 0 : intRun;
    check(n >= nLow && n <= nHigh, "integer digits off", line);
    check(n + sign <= p, "fixed form for a wide amount", line);
    check(static_cast<int>(numberStart) == (n > 0 ? p - n - sign : p - 1 - sign),
          "blanks off", line);
    check(at < field.size() && field[at++] == '.', "point missing", line);
    check(digitRun(field, at) == d && at == field.size(), "bad decimals", line);
    const long double back = std::strtod(field.c_str() + numberStart, nullptr);
    const long double error = std::fabs(back - static_cast<long double>(value));
    check(error <= halfUnit * (1 + 1e-9L) + magnitude * 1e-15L, "reads back wrong", line);
    return 0;
  }

  const bool exponentForm = field.find_first_of("ED") != std::string::npos;
  if (!exponentForm) {
    // Widened form: "%", the sign, n integer digits, ".", d decimals; r = n + sign.
    at = 1;
    if (negative) check(at < field.size() && field[at++] == '-', "sign missing", line);
    const std::size_t intStart = at;
    const int n = digitRun(field, at);
    check(n >= 1 && field[intStart] != '0', "bad integer part", line);
    check(n >= nLow && n <= nHigh, "integer digits off", line);
    const int r = n + sign;
    check(r > p && r <= p + 4, "widened form out of its range", line);
    check(static_cast<int>(field.size()) == p + 1 + d + r - p + 1, "widened length off", line);
    check(at < field.size() && field[at++] == '.', "point missing", line);
    check(digitRun(field, at) == d && at == field.size(), "bad decimals", line);
    const long double back = std::strtod(field.c_str() + 1, nullptr);
    const long double error = std::fabs(back - static_cast<long double>(value));
    check(error <= halfUnit * (1 + 1e-9L) + magnitude * 1e-15L, "reads back wrong", line);
    return 0;
  }

  // Exponent form: "%", sign or blank, m = p - 1 digits, ".", d digits, the letter of the
  // width, the exponent's sign and two digits (three from 100 on).
  const int m = p - 1;
  check(nHigh + sign > p + 4, "exponent form for a narrow amount", line);
  check(field.size() >= 2 && field[1] == (negative ? '-' : ' '), "sign position off", line);
  at = 2;
  check(digitRun(field, at) == m && field[2] != '0', "bad leading digits", line);
  check(at < field.size() && field[at++] == '.', "point missing", line);
  check(digitRun(field, at) == d, "bad trailing digits", line);
  check(at < field.size() && field[at++] == (single ? 'E' : 'D'), "wrong letter", line);
  check(at < field.size() && (field[at] == '+' || field[at] == '-'), "exponent sign", line);
  const bool exponentNegative = field[at++] == '-';
  const std::size_t exponentStart = at;
  const int exponentDigits = digitRun(field, at);
  check(at == field.size() && (exponentDigits == 2 || exponentDigits == 3), "exponent digits",
        line);
  const int e = std::atoi(field.c_str() + exponentStart) * (exponentNegative ? -1 : 1);
  check(exponentDigits == 2 || e >= 100, "exponent has a leading zero", line);
  check(static_cast<int>(field.size()) == p + d + 4 + exponentDigits, "exponent length off", line);
  // The mantissa carries m + d significant digits: the amount is 0.K x 10^(E + m).
  const int x = e + m;
  check(x >= nLow && x <= integerDigits(magnitude * 1.06L), "exponent off", line);
  std::string number = field.substr(2, static_cast<std::size_t>(m + 1 + d));
  number += "e" + std::to_string(e);
  const long double back = std::strtold(number.c_str(), nullptr);
  const long double relative = 0.5L * std::pow(10.0L, 1 - m - d) + 1e-15L;
  check(std::fabs(back - magnitude) <= magnitude * relative, "mantissa reads back wrong", line);
  return 0;
}
