// The 128-bit integer of two halves, for compilers without a built-in one: every operation
// against the built-in type on edge values and random ones of every width.
#include "app/wide_integer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#if defined(__SIZEOF_INT128__)

namespace rug {
namespace {

// The built-in type is the reference: it is unsigned, so sums, differences and products wrap
// modulo 2^128, and WideHalves has to wrap the same way. `__extension__` keeps pedantic builds
// from warning about a type outside ISO C++.
__extension__ typedef unsigned __int128 Native;

Native native(WideHalves value) { return (Native{value.high} << 64) | value.low; }
// The narrowing cast keeps the low 64 bits, and the high half goes first: 2^64 + 1 becomes {1, 1}.
WideHalves halves(Native value) {
  return {static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value)};
}

// The fixed values sit on both sides of bits 32, 63, 64 and 127, where a carry or borrow crosses a
// half. The generator has a fixed seed, so a failure can be repeated.
std::vector<Native> operands() {
  const Native one = 1;
  std::vector<Native> values = {0,
                                1,
                                2,
                                3,
                                0xFFFFFFFFu,
                                one << 32,
                                (one << 63) - 1,
                                one << 63,
                                (one << 64) - 1,
                                one << 64,
                                (one << 64) + 1,
                                (one << 127) - 1,
                                one << 127,
                                ~Native{0} - 1,
                                ~Native{0}};
  std::mt19937_64 random(20261231);
  // Widths go 1, 8, 15 and so on up to 127, four values each, so short operands meet long ones.
  for (int width = 1; width <= 128; width += 7) {
    for (int i = 0; i < 4; ++i) {
      const Native value = (Native{random()} << 64) | random();
      values.push_back(width == 128 ? value : value & ((one << width) - 1));
    }
  }
  return values;
}

TEST(WideHalves, EveryOperationAgreesWithTheBuiltInType) {
  const std::vector<Native> values = operands();
  // Each pair is tried in both orders, so differences that wrap below zero and comparisons in
  // either direction are covered.
  for (const Native a : values) {
    for (const Native b : values) {
      // The trace prints the halves in hex because the standard streams define no output for a
      // 128-bit integer.
      SCOPED_TRACE(::testing::Message() << std::hex << "a " << static_cast<std::uint64_t>(a >> 64)
                                        << ':' << static_cast<std::uint64_t>(a) << " b "
                                        << static_cast<std::uint64_t>(b >> 64) << ':'
                                        << static_cast<std::uint64_t>(b));
      const WideHalves x = halves(a);
      const WideHalves y = halves(b);
      ASSERT_EQ(native(x + y), a + b);
      ASSERT_EQ(native(x - y), a - b);
      ASSERT_EQ(native(x * y), a * b);
      ASSERT_EQ(native(x & y), a & b);
      ASSERT_EQ(native(x | y), a | b);
      ASSERT_EQ(x == y, a == b);
      ASSERT_EQ(x < y, a < b);
      ASSERT_EQ(x >= y, a >= b);
      // Dividing the built-in type by zero is undefined, so there would be nothing to compare
      // with.
      if (b != 0) {
        ASSERT_EQ(native(x / y), a / b);
        ASSERT_EQ(native(x % y), a % b);
      }
      const auto low = static_cast<std::uint64_t>(a);
      const auto other = static_cast<std::uint64_t>(b);
      // One factor is widened before the multiplication; a plain 64-bit product would lose its
      // high half.
      ASSERT_EQ(native(fullProduct(low, other)), Native{low} * other);
    }
  }
}

// The extended step's division: a 64-bit significand scaled by 2^63 or 2^64 over another.
TEST(WideHalves, DividesAScaledSignificandByASignificand) {
  std::mt19937_64 random(4711);
  const std::uint64_t top = std::uint64_t{1} << 63;
  std::vector<std::uint64_t> significands = {top, top + 1, ~std::uint64_t{0} - 1, ~std::uint64_t{0}};
  for (int i = 0; i < 200; ++i) significands.push_back(random() | top);
  for (const std::uint64_t dividend : significands) {
    for (const std::uint64_t divisor : significands) {
      // Both significands have their top bit set, so their ratio lies between 1/2 and 2. Shifting
      // by 63 when the dividend is not smaller, and by 64 when it is, puts the quotient in 2^63 to
      // 2^64 - 1: equal operands give exactly 2^63.
      const Native scaled = Native{dividend} << (dividend >= divisor ? 63 : 64);
      const WideHalves x = halves(scaled);
      ASSERT_EQ(native(x / divisor), scaled / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(native(x % divisor), scaled % divisor) << dividend << " / " << divisor;
      const Division<WideHalves> both = quotientAndRemainder(x, divisor);  // in one division
      ASSERT_EQ(native(both.quotient), scaled / divisor) << dividend << " / " << divisor;
      ASSERT_EQ(native(both.remainder), scaled % divisor) << dividend << " / " << divisor;
    }
  }
}

TEST(WideHalves, ShiftsByEveryPlaceAndNarrowsToTheLowHalf) {
  for (const Native a : operands()) {
    const WideHalves x = halves(a);
    // The built-in shift is undefined from 128 places on, so 127 is the last one tried.
    for (int places = 0; places < 128; ++places) {
      ASSERT_EQ(native(x << places), a << places) << places;
      ASSERT_EQ(native(x >> places), a >> places) << places;
    }
    WideHalves shifted = x;
    shifted >>= 64;
    EXPECT_EQ(native(shifted), a >> 64);
    // The increment works on a copy because x is still compared below. An operand of all ones
    // wraps to 0, and one with a full low half must carry into the high half.
    WideHalves next = x;
    EXPECT_EQ(native(++next), a + 1);
    EXPECT_EQ(static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(a));
  }
}

}  // namespace
}  // namespace rug

#endif
