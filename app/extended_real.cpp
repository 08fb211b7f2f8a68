#include "app/extended_real.hpp"

#include <bit>
#include <cstdint>

#include "app/wide_integer.hpp"
#include "core/std_compat.hpp"

namespace rug {
namespace {

constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

ExtendedReal zeroOf(bool negative) { return ExtendedReal{negative, 0, 0}; }

// Shifts a non-zero 64-bit magnitude up until its top bit is set.
ExtendedReal normalised(bool negative, std::uint64_t magnitude, int exponent) {
  if (magnitude == 0) return zeroOf(negative);
  const int shift = std::countl_zero(magnitude);
  return ExtendedReal{negative, magnitude << shift, exponent - shift};
}

int bitWidth(Wide value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  if (high != 0) return 64 + static_cast<int>(std::bit_width(high));
  return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(value)));
}

// Rounds (magnitude + a little) × 2^exponent to a 64-bit significand, nearest, ties to
// even. `sticky` says that non-zero bits lie below the magnitude's last bit; callers
// set it only when the magnitude is wider than 65 bits, so it never decides alone.
ExtendedReal roundedTo64(bool negative, Wide magnitude, int exponent, bool sticky) {
  if (magnitude == 0) return zeroOf(negative);
  const int width = bitWidth(magnitude);
  if (width <= 64) {
    return normalised(negative, static_cast<std::uint64_t>(magnitude), exponent);
  }
  const int shift = width - 64;
  Wide kept = magnitude >> shift;
  const Wide rest = magnitude & ((Wide{1} << shift) - 1);
  const Wide half = Wide{1} << (shift - 1);
  const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
  int resultExponent = exponent + shift;
  if (up) {
    ++kept;
    if ((kept >> 64) != 0) {  // carried into a 65th bit
      kept >>= 1;
      ++resultExponent;
    }
  }
  return ExtendedReal{negative, static_cast<std::uint64_t>(kept), resultExponent};
}

// The layout of a binary interchange format.
struct Format {
  int precision;    // significant bits, the hidden one included
  int minExponent;  // exponent of the smallest normal value
  int maxExponent;  // exponent of the largest finite value
  int bias;
  int signBit;      // position of the sign in the pattern
};

constexpr Format kSingle{24, -126, 127, 127, 31};
constexpr Format kDouble{53, -1022, 1023, 1023, 63};

// The bit pattern of `value` rounded once to `format`.
std::uint64_t storedBits(const ExtendedReal& value, const Format& format, FaultAddress where) {
  const std::uint64_t sign = value.negative ? std::uint64_t{1} << format.signBit : 0;
  if (value.significand == 0) return sign;
  const int topExponent = value.exponent + 63;
  int ulpExponent = (topExponent > format.minExponent ? topExponent : format.minExponent) -
                    (format.precision - 1);
  const int shift = ulpExponent - value.exponent;  // at least 64 - precision
  std::uint64_t kept = 0;
  // Beyond a shift of 64 the value lies below half the smallest subnormal: it is zero.
  if (shift <= 64) {
    const Wide m = value.significand;
    Wide q = m >> shift;
    const Wide rest = m & ((Wide{1} << shift) - 1);
    const Wide half = Wide{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    kept = static_cast<std::uint64_t>(q);
  }
  if (kept == 0) return sign;
  const std::uint64_t hidden = std::uint64_t{1} << (format.precision - 1);
  if (kept == hidden << 1) {  // rounding carried into a new leading bit
    kept = hidden;
    ++ulpExponent;
  }
  if (kept < hidden) return sign | kept;  // subnormal: the exponent field stays 0
  const int resultExponent = ulpExponent + format.precision - 1;
  if (resultExponent > format.maxExponent) raiseError(kOverflow, where);
  const auto biased = static_cast<std::uint64_t>(resultExponent + format.bias);
  return sign | (biased << (format.precision - 1)) | (kept - hidden);
}

ExtendedReal negated(ExtendedReal value) {
  value.negative = !value.negative;
  return value;
}

}  // namespace

ExtendedReal extendedFromInteger(std::int64_t value) {
  const bool negative = value < 0;
  const auto bits = static_cast<std::uint64_t>(value);
  return normalised(negative, negative ? 0 - bits : bits, 0);
}

ExtendedReal extendedFromReal(double value, FaultAddress where) {
  const auto bits = bitCast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) raiseError(kOverflow, where);  // NaN or infinity
  if (field == 0) return normalised(negative, fraction, -1074);
  return normalised(negative, fraction | (std::uint64_t{1} << 52), field - 1075);
}

ExtendedReal extendedSum(const ExtendedReal& a, const ExtendedReal& b) {
  if (a.significand == 0 && b.significand == 0) return zeroOf(a.negative && b.negative);
  if (a.significand == 0) return b;
  if (b.significand == 0) return a;
  const ExtendedReal& high = a.exponent >= b.exponent ? a : b;
  const ExtendedReal& low = a.exponent >= b.exponent ? b : a;
  // The larger operand gets 62 guard bits; the smaller is aligned to it, its lost bits
  // folded into a sticky flag (which only happens when it is below 2^-62 of the other).
  const Wide big = Wide{high.significand} << 62;
  const int exponent = high.exponent - 62;
  const int gap = exponent - low.exponent;
  Wide small = 0;
  bool sticky = false;
  if (gap <= 0) {
    small = Wide{low.significand} << -gap;
  } else if (gap < 64) {
    small = low.significand >> gap;
    sticky = (low.significand & ((std::uint64_t{1} << gap) - 1)) != 0;
  } else {
    sticky = true;
  }
  if (high.negative == low.negative) return roundedTo64(high.negative, big + small, exponent, sticky);
  if (big >= small) {
    // With a sticky remainder the true difference lies between big-small-1 and big-small.
    const Wide magnitude = big - small - Wide{sticky ? 1u : 0u};
    if (magnitude == 0 && !sticky) return zeroOf(false);
    return roundedTo64(high.negative, magnitude, exponent, sticky);
  }
  return roundedTo64(low.negative, small - big, exponent, false);
}

ExtendedReal extendedDifference(const ExtendedReal& a, const ExtendedReal& b) {
  return extendedSum(a, negated(b));
}

ExtendedReal extendedProduct(const ExtendedReal& a, const ExtendedReal& b) {
  const bool negative = a.negative != b.negative;
  if (a.significand == 0 || b.significand == 0) return zeroOf(negative);
  return roundedTo64(negative, Wide{a.significand} * b.significand, a.exponent + b.exponent,
                     false);
}

ExtendedReal extendedQuotient(const ExtendedReal& dividend, const ExtendedReal& divisor,
                              FaultAddress where) {
  if (divisor.significand == 0) {
    raiseError(dividend.significand == 0 ? kOverflow : kDivisionByZero, where);
  }
  const bool negative = dividend.negative != divisor.negative;
  if (dividend.significand == 0) return zeroOf(negative);
  // Both significands lie in [2^63, 2^64): scaling the dividend by 2^63 or 2^64 puts the
  // integer quotient in [2^63, 2^64), exactly 64 bits; the remainder rounds it.
  const bool notSmaller = dividend.significand >= divisor.significand;
  const int scale = notSmaller ? 63 : 64;
  const Wide scaled = Wide{dividend.significand} << scale;
  const Division<Wide> division = quotientAndRemainder(scaled, Wide{divisor.significand});
  auto quotient = static_cast<std::uint64_t>(division.quotient);
  const auto remainder = static_cast<std::uint64_t>(division.remainder);
  int exponent = dividend.exponent - divisor.exponent - scale;
  const std::uint64_t beyond = divisor.significand - remainder;  // remainder < divisor
  if (remainder > beyond || (remainder == beyond && (quotient & 1) != 0)) {
    ++quotient;
    if (quotient == 0) {  // wrapped past 2^64 - 1
      quotient = kTopBit;
      ++exponent;
    }
  }
  return ExtendedReal{negative, quotient, exponent};
}

float storeSingle(const ExtendedReal& value, FaultAddress where) {
  return bitCast<float>(static_cast<std::uint32_t>(storedBits(value, kSingle, where)));
}

double storeDouble(const ExtendedReal& value, FaultAddress where) {
  return bitCast<double>(storedBits(value, kDouble, where));
}

}  // namespace rug
