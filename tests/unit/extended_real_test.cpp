// The extended step: exact 64-bit-significand intermediates and the final store, checked
// on constructed double-rounding cases against exact integer reasoning everywhere, and
// on x86-64 against the machine's own 64-bit-significand long double.
#include "app/extended_real.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "core/program_stop.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

constexpr FaultAddress kHere{0x1234, 0x5678};

ExtendedReal real(double value) { return extendedFromReal(value, kHere); }
ExtendedReal whole(std::int64_t value) { return extendedFromInteger(value); }

// A signed 128-bit integer, for exact products in the case builders.
__extension__ typedef __int128 Wide;

// What an operation ended in: a stored bit pattern, or the number of the error it raised.
struct Outcome {
  int stop = 0;
  std::uint64_t bits = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  if (o.stop != 0) return out << "error " << o.stop;
  return out << "bits 0x" << std::hex << o.bits << std::dec;
}

Outcome bitsOf(float value) { return Outcome{0, std::bit_cast<std::uint32_t>(value)}; }
Outcome bitsOf(double value) { return Outcome{0, std::bit_cast<std::uint64_t>(value)}; }

template <class T>
T store(const ExtendedReal& value) {
  if constexpr (sizeof(T) == sizeof(float)) {
    return storeSingle(value, kHere);
  } else {
    return storeDouble(value, kHere);
  }
}

// Runs one computation of the extended step and records how it ended.
template <class T, class Compute>
Outcome ours(Compute compute) {
  try {
    return bitsOf(store<T>(compute()));
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.address.segment, kHere.segment);
    EXPECT_EQ(stop.address.offset, kHere.offset);
    return Outcome{stop.error, 0};
  }
}

int stopCodeOf(const auto& compute) {
  return testing::stopOf([&] { (void)compute(); }).value().error;
}

TEST(ExtendedRealTest, DivisionByZeroAndZeroOverZero) {
  EXPECT_EQ(stopCodeOf([] { return extendedQuotient(whole(5), real(0.0), kHere); }),
            kDivisionByZero);
  EXPECT_EQ(stopCodeOf([] { return extendedQuotient(real(-1e-300), real(-0.0), kHere); }),
            kDivisionByZero);
  EXPECT_EQ(stopCodeOf([] { return extendedQuotient(whole(0), real(0.0), kHere); }), kOverflow);
  EXPECT_EQ(stopCodeOf([] { return extendedQuotient(real(-0.0), real(0.0), kHere); }), kOverflow);
  EXPECT_EQ(stopCodeOf([] { return real(std::numeric_limits<double>::quiet_NaN()); }), kOverflow);
  EXPECT_EQ(stopCodeOf([] { return real(-std::numeric_limits<double>::infinity()); }), kOverflow);
  // Zero over a non-zero value is a signed zero, not an error.
  EXPECT_EQ(ours<float>([] { return extendedQuotient(real(-0.0), real(3.0), kHere); }),
            bitsOf(-0.0f));
}

TEST(ExtendedRealTest, StoreRoundsAtTheTopOfTheRange) {
  const double floatMax = std::numeric_limits<float>::max();  // (2^24 - 1) × 2^104
  const double floatHalfUlp = std::ldexp(1.0, 103);
  struct Case {
    double value;
    Outcome single;
  };
  const Case cases[] = {
      {floatMax, bitsOf(std::numeric_limits<float>::max())},
      {floatMax + floatHalfUlp / 2, bitsOf(std::numeric_limits<float>::max())},
      {floatMax + floatHalfUlp, Outcome{kOverflow, 0}},  // a tie, to the even 2^128
      {-(floatMax + floatHalfUlp), Outcome{kOverflow, 0}},
      {std::ldexp(1.0, 200), Outcome{kOverflow, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ours<float>([&] { return real(c.value); }), c.single);
  }
  // The double limit, reached through products: the largest double stays; 2^1024 - 2^970,
  // halfway between it and 2^1024, goes to the even 2^1024 and overflows.
  EXPECT_EQ(ours<double>([] { return extendedProduct(real(std::numeric_limits<double>::max()),
                                                      real(1.0)); }),
            bitsOf(std::numeric_limits<double>::max()));
  EXPECT_EQ(ours<double>([] {
              return extendedProduct(whole((std::int64_t{1} << 54) - 1), real(std::ldexp(1.0, 970)));
            }),
            (Outcome{kOverflow, 0}));
}

TEST(ExtendedRealTest, StoreRoundsThroughTheSubnormalRange) {
  const double tiny = std::ldexp(1.0, -149);  // the smallest positive single
  struct Case {
    double value;
    float single;
  };
  const Case cases[] = {
      {tiny, std::ldexp(1.0f, -149)},
      {tiny / 2, 0.0f},                                // a tie, to the even zero
      {tiny / 2 * (1 + std::ldexp(1.0, -40)), std::ldexp(1.0f, -149)},
      {-tiny / 2, -0.0f},
      {tiny * 1.5, std::ldexp(1.0f, -148)},             // a tie, to the even 2
      {tiny * 2.5, std::ldexp(1.0f, -148)},             // a tie, to the even 2
      {tiny * 2.75, std::ldexp(3.0f, -149)},
      {tiny / 5, 0.0f},
      {std::ldexp(1.0, -300), 0.0f},
      // Just under the smallest normal single: rounds up into it.
      {std::ldexp(1.0, -126) - std::ldexp(1.0, -151), std::ldexp(1.0f, -126)},
      {std::ldexp(1.0, -126) - std::ldexp(1.0, -149), std::ldexp(0x7FFFFFp0f, -149)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ours<float>([&] { return real(c.value); }), bitsOf(c.single));
  }
  const double doubleTiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(ours<double>([&] { return extendedProduct(real(doubleTiny), real(0.5)); }),
            bitsOf(0.0));
  EXPECT_EQ(ours<double>([&] { return extendedProduct(real(doubleTiny), real(0.75)); }),
            bitsOf(doubleTiny));
  EXPECT_EQ(ours<double>([&] { return extendedProduct(real(doubleTiny * 3), real(0.5)); }),
            bitsOf(doubleTiny * 2));
}

TEST(ExtendedRealTest, SumsRoundToSixtyFourBits) {
  const std::uint64_t top = std::uint64_t{1} << 63;
  const ExtendedReal two64{false, top, 1};
  // Operands that need more bits than a double has.
  const ExtendedReal two64plus2{false, top + 1, 1};
  const ExtendedReal onePlusTiny{false, top + 1, -63};   // 1 + 2^-63
  const ExtendedReal halfPlusTiny{false, top + 1, -64};  // 1/2 + 2^-64
  struct Case {
    const char* what;
    ExtendedReal result;
    std::uint64_t significand;
    int exponent;
  };
  const Case cases[] = {
      {"2^63 + 1 is exact", extendedSum(real(0x1p63), whole(1)), top + 1, 0},
      {"2^64 + 1 is a tie, to the even 2^64", extendedSum(two64, whole(1)), top, 1},
      {"2^64 + 3 is a tie, to the even 2^64 + 4", extendedSum(two64plus2, whole(1)), top + 2,
       1},
      // The bits of the smaller operand that fall off the end still decide a near-tie.
      {"2^64 + 1 + 2^-63 rounds up", extendedSum(two64, onePlusTiny), top + 1, 1},
      {"2^64 - 1/2 - 2^-64 rounds down", extendedDifference(two64, halfPlusTiny),
       ~std::uint64_t{0}, 0},
      {"2^64 - 2^-200 rounds to 2^64", extendedDifference(two64, real(0x1p-200)), top, 1},
      {"1 - (1 - 2^-53) cancels exactly", extendedDifference(real(1.0), real(1 - 0x1p-53)), top,
       -116},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.result.negative);
    EXPECT_EQ(c.result.significand, c.significand);
    EXPECT_EQ(c.result.exponent, c.exponent);
  }
  EXPECT_EQ(ours<float>([] { return extendedDifference(real(-2.5), real(-2.5)); }), bitsOf(0.0f));
  EXPECT_EQ(ours<float>([] { return extendedSum(real(-0.0), real(-0.0)); }), bitsOf(-0.0f));
  EXPECT_EQ(ours<float>([] { return extendedSum(real(-3.0), real(0.0)); }), bitsOf(-3.0f));
  EXPECT_EQ(ours<float>([] { return extendedDifference(real(1.0), real(3.0)); }), bitsOf(-2.0f));
}

// --- Double rounding: the quotient lands within half a 64-bit unit of a midpoint between
// two neighbouring results, so it is rounded to that midpoint first and then to the even
// neighbour, which may be the far one.

struct DoubleRoundedCase {
  std::int32_t pay;
  float days;
  float hours;
  float once;   // the single nearest to the exact quotient
  float twice;  // rounded to 64 bits, then to a single
};

// Builds pay / (days × hours) cases. With days = d × 2^-23 and hours = h × 2^-23 (24-bit
// odd d and h, D = d × h), a pay N and an odd 25-bit m with m × D = N × 2^41 + r put the
// quotient next to the single midpoint M = m × 2^5, off by -r × 2^5 / D. It rounds to M
// at 64 bits when |r| × 2^40 < D. Such N / m are convergents of D / 2^41 followed by a
// large partial quotient.
std::vector<DoubleRoundedCase> hourlyDoubleRoundings(std::size_t wanted) {
  std::mt19937_64 rng(20240307);
  std::vector<DoubleRoundedCase> found;
  constexpr int kShift = 41;
  for (int attempt = 0; attempt < 400000 && found.size() < wanted; ++attempt) {
    const std::int64_t d = static_cast<std::int64_t>((rng() & 0x7FFFFF) | 0x800001);
    const std::int64_t h = static_cast<std::int64_t>((rng() & 0x7FFFFF) | 0x800001);
    const std::int64_t product = d * h;
    // Continued fraction of product / 2^41: convergents p/q.
    std::int64_t num = product;
    std::int64_t den = std::int64_t{1} << kShift;
    std::int64_t p0 = 1, q0 = 0, p1 = num / den, q1 = 1;
    std::int64_t rest = num % den;
    num = den;
    den = rest;
    while (den != 0 && q1 < (std::int64_t{1} << 25)) {
      const std::int64_t a = num / den;
      rest = num % den;
      num = den;
      den = rest;
      const std::int64_t p2 = a * p1 + p0;
      const std::int64_t q2 = a * q1 + q0;
      p0 = p1;
      q0 = q1;
      p1 = p2;
      q1 = q2;
      const std::int64_t m = q1;
      const std::int64_t pay = p1;
      if (m < (std::int64_t{1} << 24) || m >= (std::int64_t{1} << 25) || (m & 1) == 0) continue;
      if (pay > std::numeric_limits<std::int32_t>::max()) continue;
      const Wide r = Wide{m} * product - (Wide{pay} << kShift);
      const Wide absR = r < 0 ? -r : r;
      if (r == 0 || (absR << 40) >= Wide{product}) continue;
      const std::int64_t above = m + 1, below = m - 1;
      const std::int64_t even = (below / 2) % 2 == 0 ? below : above;
      const std::int64_t nearest = r < 0 ? above : below;  // r < 0: the quotient exceeds M
      const auto single = [](std::int64_t k) { return std::ldexp(static_cast<float>(k), 5); };
      const float days = std::ldexp(static_cast<float>(d), -23);
      const float hours = std::ldexp(static_cast<float>(h), -23);
      found.push_back({static_cast<std::int32_t>(pay), days, hours, single(nearest), single(even)});
      found.push_back({static_cast<std::int32_t>(-pay), days, hours, -single(nearest), -single(even)});
    }
  }
  return found;
}

TEST(ExtendedRealTest, PayOverWorkTimeIsRoundedTwiceToASingle) {
  const std::vector<DoubleRoundedCase> cases = hourlyDoubleRoundings(200);
  ASSERT_GE(cases.size(), 20u);
  int differing = 0;
  for (const DoubleRoundedCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pay << " / (" << c.days << " * " << c.hours << ")");
    if (c.once != c.twice) ++differing;
    const Outcome got = ours<float>([&] {
      return extendedQuotient(whole(c.pay), extendedProduct(real(c.days), real(c.hours)), kHere);
    });
    EXPECT_EQ(got, bitsOf(c.twice));
#if defined(__x86_64__)
    const long double quotient = static_cast<long double>(c.pay) /
                                 (static_cast<long double>(c.days) * c.hours);
    EXPECT_EQ(got, bitsOf(static_cast<float>(quotient)));
#endif
  }
  EXPECT_GT(differing, 0) << "no case where one rounding and two roundings differ";
}

// earned / 1,000,000 as a double: with an integral single n in [8e6, 16e6) and an odd
// 54-bit m with m × 15625 = n × 2^44 + r, the quotient lies -r / (15625 × 2^50) from the
// double midpoint m × 2^-50, within half a 64-bit unit when |r| < 7.6. For each odd r the
// n are one residue class modulo 15625.
TEST(ExtendedRealTest, EarnedOverAMillionIsRoundedTwiceToADouble) {
  constexpr std::int64_t kFives = 15625;
  std::int64_t inverseOfShift = 1;  // (2^44)^-1 modulo 15625
  std::int64_t power = (std::int64_t{1} << 44) % kFives;
  while (power * inverseOfShift % kFives != 1) ++inverseOfShift;
  int differing = 0, count = 0;
  for (std::int64_t r : {-7, -5, -3, -1, 1, 3, 5, 7}) {
    const std::int64_t residue = ((-r * inverseOfShift) % kFives + kFives) % kFives;
    for (std::int64_t n = 8'000'000 + (residue - 8'000'000 % kFives + kFives) % kFives;
         n < 16'000'000; n += kFives * 7) {
          const Wide mTimes = (Wide{n} << 44) + r;
      ASSERT_EQ(mTimes % kFives, 0);
      const auto m = static_cast<std::int64_t>(mTimes / kFives);
      ASSERT_EQ(m & 1, 1);
      const std::int64_t even = ((m - 1) / 2) % 2 == 0 ? m - 1 : m + 1;
      const std::int64_t nearest = r < 0 ? m + 1 : m - 1;
      const double once = std::ldexp(static_cast<double>(nearest), -50);
      const double twice = std::ldexp(static_cast<double>(even), -50);
      const auto earned = static_cast<float>(n);
      const Outcome got = ours<double>(
          [&] { return extendedQuotient(real(earned), real(1'000'000.0), kHere); });
      EXPECT_EQ(got, bitsOf(twice)) << n;
#if defined(__x86_64__)
      EXPECT_EQ(got, bitsOf(static_cast<double>(static_cast<long double>(earned) / 1e6L))) << n;
#endif
      ++count;
      if (once != twice) ++differing;
    }
  }
  EXPECT_GT(count, 100);
  EXPECT_GT(differing, 0);
}

#if defined(__x86_64__)

// --- Random operands against the x87 extended format, whose significand has 64 bits.
static_assert(std::numeric_limits<long double>::digits == 64);

class AgainstLongDouble : public ::testing::Test {
 protected:
  std::mt19937_64 rng{0x5EEDF00D};
  int failures = 0;

  // Any finite single, each exponent equally likely, with extra weight on the subnormal
  // and tiny ones.
  float anyFloat() {
    for (;;) {
      auto bits = static_cast<std::uint32_t>(rng());
      if ((bits & 7) == 0) bits &= 0x80FFFFFF;  // exponent field 0 or 1: subnormal or tiny
      const float f = std::bit_cast<float>(bits);
      if (std::isfinite(f)) return f;
    }
  }
  double anyDouble() {
    for (;;) {
      const double v = std::bit_cast<double>(rng());
      if (std::isfinite(v)) return v;
    }
  }
  std::int32_t anyPay() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(rng())); }

  template <class T>
  static Outcome reference(long double value) {
    const T stored = static_cast<T>(value);
    if (std::isinf(stored)) return Outcome{kOverflow, 0};
    return bitsOf(stored);
  }
  template <class T>
  static Outcome referenceQuotient(long double a, long double b) {
    if (b == 0) return Outcome{a == 0 ? kOverflow : kDivisionByZero, 0};
    return reference<T>(a / b);
  }
  // Reports a mismatch with the operation spelled out by `what`, a few at most.
  template <class... Parts>
  void compare(const Outcome& got, const Outcome& want, const Parts&... what) {
    if (got == want || ++failures > 10) return;
    ::testing::Message message;
    (message << ... << what);
    ADD_FAILURE() << message << ": got " << got << ", long double gives " << want;
  }
};

constexpr std::int32_t kSpecialPays[] = {0, 1, std::numeric_limits<std::int32_t>::min(),
                                         std::numeric_limits<std::int32_t>::max()};

TEST_F(AgainstLongDouble, PayOverWorkTime) {
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t pay = i < 4 ? kSpecialPays[i] : anyPay();
    const float days = anyFloat();
    const float hours = (i & 15) == 0 ? 0.0f : anyFloat();
    const Outcome got = ours<float>([&] {
      return extendedQuotient(whole(pay), extendedProduct(real(days), real(hours)), kHere);
    });
    compare(got,
            referenceQuotient<float>(pay, static_cast<long double>(days) * hours),
            pay, " / (", days, " * ", hours, ")");
  }
}

TEST_F(AgainstLongDouble, QuotientsOfSinglesAndIntegers) {
  for (int i = 0; i < 100000; ++i) {
    const std::int32_t pay = anyPay();
    const float a = anyFloat();
    const float b = anyFloat();
    compare(ours<float>([&] { return extendedQuotient(whole(pay), real(31.536f), kHere); }),
            referenceQuotient<float>(pay, 31.536f), pay, " / 31.536");
    compare(ours<float>([&] { return extendedQuotient(real(a), real(b), kHere); }),
            referenceQuotient<float>(a, b), a, " / ", b);
    compare(ours<double>([&] { return extendedQuotient(real(a), real(1e6), kHere); }),
            referenceQuotient<double>(a, 1e6L), a, " / 1e6");
    const std::int64_t month = std::int64_t{pay} * 30;
    compare(ours<double>([&] { return extendedQuotient(whole(month), real(365.0), kHere); }),
            referenceQuotient<double>(static_cast<long double>(month), 365.0L),
            month, " / 365");
    const auto big = static_cast<std::int64_t>(rng() >> 11) - (std::int64_t{1} << 52);
    compare(ours<double>([&] { return extendedQuotient(whole(big), real(b), kHere); }),
            referenceQuotient<double>(static_cast<long double>(big), b),
            big, " / ", b);
  }
}

TEST_F(AgainstLongDouble, ProductsSumsAndDifferences) {
  for (int i = 0; i < 50000; ++i) {
    const float a = anyFloat();
    const float b = anyFloat();
    const int days = static_cast<int>(rng() % 2000) - 1000;
    compare(ours<float>([&] { return extendedProduct(real(a), real(b)); }),
            reference<float>(static_cast<long double>(a) * b),
            a, " * ", b);
    compare(ours<float>([&] {
              return extendedDifference(extendedSum(real(a), whole(86400 * std::int64_t{days})),
                                        real(b));
            }),
            reference<float>((static_cast<long double>(a) + 86400.0L * days) - b),
            "(", a, " + 86400*", days, ") - ", b);
    const double x = anyDouble();
    const double y = anyDouble();
    compare(ours<double>([&] { return extendedProduct(real(x), real(y)); }),
            reference<double>(static_cast<long double>(x) * y),
            x, " * ", y);
    compare(ours<double>([&] { return extendedSum(real(x), real(y)); }),
            reference<double>(static_cast<long double>(x) + y),
            x, " + ", y);
    compare(ours<double>([&] { return extendedQuotient(real(x), real(y), kHere); }),
            referenceQuotient<double>(x, y), x, " / ", y);
    compare(ours<float>([&] { return extendedQuotient(real(x), real(y), kHere); }),
            referenceQuotient<float>(x, y), x, " / ", y, " (single)");
    // Sums where the exponents are close, so that cancellation happens.
    const double z = x * (1 + std::ldexp(static_cast<double>(rng() >> 40), -30));
    compare(ours<double>([&] { return extendedDifference(real(x), real(z)); }),
            reference<double>(static_cast<long double>(x) - z),
            x, " - ", z);
  }
}

#endif  // __x86_64__

}  // namespace
}  // namespace rug
