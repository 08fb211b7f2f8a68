// Print masks: parsing the mask text, and rendering an amount through it. The amount is
// first rounded to its nearest 16 significant digits; every later step (rounding to the
// field, alignment, the "%" forms) works on those digits alone, in fixed stack buffers.
#include "core/amount_format.hpp"

#include <cstddef>
#include <stdexcept>

#include "core/std_compat.hpp"

namespace rug {
namespace {

constexpr int kMaxFieldWidth = 24;
constexpr int kSignificantDigits = 16;
// Widened form: "%", sign, up to p + 3 integer digits, ".", d decimals; the exponent
// form is shorter. Both stay well inside this.
constexpr int kFieldBufferSize = kMaxFieldWidth + 16;

// A magnitude 0.D x 10^exponent, D being digits[0..count) with no trailing zero.
// count 0 stands for zero.
struct Digits {
  char digits[kSignificantDigits];
  int count = 0;
  int exponent = 0;
};

bool validMask(const AmountMask& mask) {
  return mask.integerPositions >= 2 && mask.decimalPlaces >= 1 &&
         mask.integerPositions + 1 + mask.decimalPlaces <= kMaxFieldWidth;
}

void dropTrailingZeros(Digits& s) {
  while (s.count > 0 && s.digits[s.count - 1] == '0') --s.count;
}

// The magnitude rounded to its nearest 16 significant digits. The conversion is exact
// (correctly rounded from the binary value), never a shortest round-trip form.
Digits sixteenDigits(double magnitude) {
  Digits s;
  if (magnitude == 0.0) return s;
  // d.ddddddddddddddde+XX (or three exponent digits): 16 significant digits.
  char buf[32];
  const char* const end = writeScientific(buf, buf + sizeof buf, magnitude,
                                          kSignificantDigits - 1);
  s.digits[0] = buf[0];
  for (int i = 1; i < kSignificantDigits; ++i) s.digits[i] = buf[i + 1];
  s.count = kSignificantDigits;
  dropTrailingZeros(s);
  // buf[kSignificantDigits + 1] is 'e', then the sign, then the exponent digits.
  const char* p = buf + kSignificantDigits + 2;
  const bool negativeExponent = *p == '-';
  int exponent = 0;
  for (++p; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  s.exponent = (negativeExponent ? -exponent : exponent) + 1;
  return s;
}

// Keeps the first k digits; digit k + 1 alone decides whether one unit is added at
// digit k. A carry out of the first digit leaves the digit 1 one place higher.
void roundToLeading(Digits& s, int k) {
  if (s.count == 0 || k >= s.count) return;
  if (k < 0) {
    s.count = 0;
    return;
  }
  const bool up = s.digits[k] >= '5';
  s.count = k;
  if (up) {
    int i = k - 1;
    while (i >= 0 && s.digits[i] == '9') --i;
    if (i < 0) {
      s.digits[0] = '1';
      s.count = 1;
      ++s.exponent;
      return;
    }
    ++s.digits[i];
    s.count = i + 1;  // the nines after it turned to zeros
    return;
  }
  dropTrailingZeros(s);
}

// Digit i of the string, counted from 1; 0 for every place outside it.
char digitAt(const Digits& s, int i) {
  return (i >= 1 && i <= s.count) ? s.digits[i - 1] : '0';
}

// The integer digits (or the single 0), the point and the decimals of a rounded result.
char* writeNumber(char* out, const Digits& s, int n, int decimals) {
  if (n == 0) {
    *out++ = '0';
  } else {
    for (int i = 1; i <= n; ++i) *out++ = digitAt(s, i);
  }
  *out++ = '.';
  // The place 10^-j is digit X + j of the string.
  for (int j = 1; j <= decimals; ++j) *out++ = digitAt(s, s.exponent + j);
  return out;
}

char* writeExponentForm(char* out, Digits s, bool negative, int p, int d, char letter) {
  const int m = p - 1;
  roundToLeading(s, m + d);
  const int e = s.exponent - m;
  *out++ = '%';
  *out++ = negative ? '-' : ' ';
  for (int i = 1; i <= m; ++i) *out++ = digitAt(s, i);
  *out++ = '.';
  for (int i = m + 1; i <= m + d; ++i) *out++ = digitAt(s, i);
  *out++ = letter;
  *out++ = e < 0 ? '-' : '+';
  const int magnitude = e < 0 ? -e : e;
  // Two digits always; a third only for exponents of 100 or more.
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

std::string format(const AmountMask& mask, double amount, char exponentLetter) {
  if (!validMask(mask)) throw std::invalid_argument("print mask out of range");
  const int p = mask.integerPositions;
  const int d = mask.decimalPlaces;
  const bool negative = amount < 0.0;
  const Digits sixteen = sixteenDigits(negative ? -amount : amount);

  Digits rounded = sixteen;
  roundToLeading(rounded, rounded.exponent + d);
  const int n = (rounded.count > 0 && rounded.exponent > 0) ? rounded.exponent : 0;
  if (rounded.count == 0) rounded.exponent = 0;
  const int r = negative ? n + 1 : n;

  char field[kFieldBufferSize];
  char* out = field;
  if (r <= p) {
    const int blanks = n > 0 ? p - r : p - r - 1;
    for (int i = 0; i < blanks; ++i) *out++ = ' ';
    if (negative) *out++ = '-';
    out = writeNumber(out, rounded, n, d);
  } else if (r <= p + 4) {
    *out++ = '%';
    if (negative) *out++ = '-';
    out = writeNumber(out, rounded, n, d);
  } else {
    out = writeExponentForm(out, sixteen, negative, p, d, exponentLetter);
  }

  const std::size_t fieldLength = static_cast<std::size_t>(out - field);
  std::string line;
  line.reserve(mask.prefix.size() + fieldLength + mask.suffix.size());
  line.append(mask.prefix);
  line.append(field, fieldLength);
  line.append(mask.suffix);
  return line;
}

}  // namespace

AmountMask parseMask(std::string_view maskText) {
  const std::size_t first = maskText.find('#');
  if (first == std::string_view::npos) throw std::invalid_argument("mask has no field");
  const std::string_view prefix = maskText.substr(0, first);
  if (prefix.find('.') != std::string_view::npos) {
    throw std::invalid_argument("mask prefix holds a point");
  }
  std::size_t i = first;
  while (i < maskText.size() && maskText[i] == '#') ++i;
  const std::size_t integerPositions = i - first;
  if (i == maskText.size() || maskText[i] != '.') {
    throw std::invalid_argument("mask field has no point");
  }
  const std::size_t decimalsStart = ++i;
  while (i < maskText.size() && maskText[i] == '#') ++i;
  const std::size_t decimalPlaces = i - decimalsStart;
  const std::string_view suffix = maskText.substr(i);
  if (suffix.find_first_of("#.") != std::string_view::npos) {
    throw std::invalid_argument("mask suffix holds a '#' or a point");
  }
  if (integerPositions < 2) throw std::invalid_argument("mask needs two integer positions");
  if (decimalPlaces < 1) throw std::invalid_argument("mask needs a decimal place");
  if (integerPositions + 1 + decimalPlaces > static_cast<std::size_t>(kMaxFieldWidth)) {
    throw std::invalid_argument("mask field wider than 24");
  }
  AmountMask mask;
  mask.prefix = std::string(prefix);
  mask.integerPositions = static_cast<int>(integerPositions);
  mask.decimalPlaces = static_cast<int>(decimalPlaces);
  mask.suffix = std::string(suffix);
  return mask;
}

std::string formatAmount(const AmountMask& mask, float amount) {
  return format(mask, static_cast<double>(amount), 'E');
}

std::string formatAmount(const AmountMask& mask, double amount) {
  return format(mask, amount, 'D');
}

}  // namespace rug
