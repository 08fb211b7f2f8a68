// A 128-bit unsigned integer for the extended step's exact products and scaled dividends:
// the compiler's own where it has one, else two 64-bit halves with the operations the step
// uses (wrapping as the built-in type does). RUGANDOR_PORTABLE_WIDE picks the halves on any
// compiler, so that they are tested where the built-in type exists too.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <type_traits>

namespace rug {

struct WideHalves {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  constexpr WideHalves() = default;
  // Implicit, as a 64-bit value widens to the built-in type.
  constexpr WideHalves(std::uint64_t value) : low(value) {}
  constexpr WideHalves(std::uint64_t highHalf, std::uint64_t lowHalf)
      : high(highHalf), low(lowHalf) {}

  constexpr explicit operator std::uint64_t() const { return low; }
  // The high half first: the order of the numbers.
  constexpr auto operator<=>(const WideHalves&) const = default;
};

// Shifts by 0 to 127 places.
constexpr WideHalves operator<<(WideHalves value, int places) {
  if (places == 0) return value;
  if (places >= 64) return {value.low << (places - 64), 0};
  return {(value.high << places) | (value.low >> (64 - places)), value.low << places};
}

constexpr WideHalves operator>>(WideHalves value, int places) {
  if (places == 0) return value;
  if (places >= 64) return {0, value.high >> (places - 64)};
  return {value.high >> places, (value.low >> places) | (value.high << (64 - places))};
}

constexpr WideHalves& operator>>=(WideHalves& value, int places) { return value = value >> places; }

constexpr WideHalves operator&(WideHalves a, WideHalves b) {
  return {a.high & b.high, a.low & b.low};
}

constexpr WideHalves operator|(WideHalves a, WideHalves b) {
  return {a.high | b.high, a.low | b.low};
}

constexpr WideHalves operator+(WideHalves a, WideHalves b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1 : 0), low};
}

constexpr WideHalves operator-(WideHalves a, WideHalves b) {
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

constexpr WideHalves& operator++(WideHalves& value) { return value = value + 1; }

// The product of two 64-bit values in full, from four products of 32-bit pieces.
constexpr WideHalves fullProduct(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
  const std::uint64_t aLow = a & kLow32;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & kLow32;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (highLow & kLow32) + (lowHigh & kLow32);
  return {aHigh * bHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32),
          (middle << 32) | (lowLow & kLow32)};
}

constexpr WideHalves operator*(WideHalves a, WideHalves b) {
  WideHalves product = fullProduct(a.low, b.low);
  product.high += a.high * b.low + a.low * b.high;
  return product;
}

template <typename Integer>
struct Division {
  Integer quotient;
  Integer remainder;
};

// Long division, one bit of the quotient at a time; the divisor is not zero.
constexpr Division<WideHalves> divided(WideHalves dividend, WideHalves divisor) {
  if (dividend < divisor) return {0, dividend};
  const int width = dividend.high != 0 ? 128 - std::countl_zero(dividend.high)
                                        : 64 - std::countl_zero(dividend.low);
  Division<WideHalves> result;
  int bit = width - 1;
  if (divisor.high == 0 && dividend.high != 0 && dividend.high < divisor.low) {
    // A 64-bit quotient (the extended step's): the high half, below the divisor, is the
    // remainder of the quotient's leading zero bits.
    result.remainder = dividend.high;
    bit = 63;
  }
  for (; bit >= 0; --bit) {
    // The remainder stays below the divisor, so the shift loses nothing unless the
    // divisor has its top bit set: then the lost bit means the step subtracts.
    const bool carried = (result.remainder.high >> 63) != 0;
    result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1);
    result.quotient = result.quotient << 1;
    if (carried || result.remainder >= divisor) {
      result.remainder = result.remainder - divisor;
      result.quotient.low |= 1;
    }
  }
  return result;
}

constexpr WideHalves operator/(WideHalves a, WideHalves b) { return divided(a, b).quotient; }
constexpr WideHalves operator%(WideHalves a, WideHalves b) { return divided(a, b).remainder; }

// The quotient and the remainder of one division, the divisor not zero: a built-in type's
// two operators, or the halves' one long division (each of their operators runs it whole).
template <typename Integer>
constexpr Division<Integer> quotientAndRemainder(Integer dividend,
                                                 std::type_identity_t<Integer> divisor) {
  return {dividend / divisor, dividend % divisor};
}
constexpr Division<WideHalves> quotientAndRemainder(WideHalves dividend, WideHalves divisor) {
  return divided(dividend, divisor);
}

#if defined(__SIZEOF_INT128__) && !defined(RUGANDOR_PORTABLE_WIDE)
__extension__ typedef unsigned __int128 Wide;
#else
using Wide = WideHalves;
#endif

}  // namespace rug
