// The pay arithmetic: rate lines to the bit, the limits on the typed figures, the stops
// of the hour line and the live counter's elapsed, earned and shown amounts.
#include "app/pay_arithmetic.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>

#include "app/extended_real.hpp"
#include "core/program_stop.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

constexpr std::int32_t kMaxPay = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinPay = std::numeric_limits<std::int32_t>::min();

TEST(PayArithmeticTest, RatesOfAYearlyPayOf27200On272DaysOf8Hours) {
  const PayProfile profile{27200, 272.0f, 8.0f};
  EXPECT_EQ(megasecondRate(profile.annualPay), 862.50634765625f);
  EXPECT_EQ(monthlyPay(profile.annualPay), 2235.6164383561645);
  EXPECT_EQ(dailyPay(profile.annualPay), 74.52054794520548);
  const float hourly = hourlyPay(profile);
  EXPECT_EQ(hourly, 12.5f);
  const float minute = minutePay(hourly);
  EXPECT_EQ(static_cast<double>(minute), 0.2083333283662796);
  EXPECT_EQ(static_cast<double>(secondPay(minute)), 0.0034722222480922937);
}

TEST(PayArithmeticTest, NegativePayGivesTheNegatedRates) {
  const PayProfile profile{-27200, 272.0f, 8.0f};
  EXPECT_EQ(megasecondRate(profile.annualPay), -862.50634765625f);
  EXPECT_EQ(monthlyPay(profile.annualPay), -2235.6164383561645);
  EXPECT_EQ(dailyPay(profile.annualPay), -74.52054794520548);
  EXPECT_EQ(hourlyPay(profile), -12.5f);
  EXPECT_EQ(static_cast<double>(secondPay(minutePay(-12.5f))), -0.0034722222480922937);
  // Calendar time running on drives the running amount below zero.
  const float rate = megasecondRate(profile.annualPay);
  const double early = shownAmount(earnedAmount(elapsedSeconds(100.0f, 101.0f, 0), rate));
  const double later = shownAmount(earnedAmount(elapsedSeconds(100.0f, 3700.0f, 0), rate));
  EXPECT_LT(early, 0.0);
  EXPECT_LT(later, early);
}

TEST(PayArithmeticTest, MonthLineIsThirtyOf365DaysOfTheExactProduct) {
  EXPECT_EQ(monthlyPay(71'582'789), 5'883'516.904109589);
  // 2^31 - 1 and -2^31 times 30 need 37 bits: the product is formed exactly.
  EXPECT_EQ(monthlyPay(kMaxPay), 176'505'505.23287672);
  EXPECT_EQ(monthlyPay(kMinPay), -176'505'505.31506848);
  EXPECT_LT(monthlyPay(kMinPay), -99'999'999.995);  // beyond nine integer positions
  EXPECT_EQ(dailyPay(kMinPay), -2147483648.0 / 365.0);
  EXPECT_EQ(monthlyPay(0), 0.0);
}

TEST(PayArithmeticTest, LimitsOnTheTypedFigures) {
  struct Case {
    float typed;
    float days;
    float hours;
  };
  const Case cases[] = {
      {366.0f, 365.0f, 24.0f}, {365.5f, 365.0f, 24.0f}, {365.0f, 365.0f, 24.0f},
      {-1.0f, 365.0f, 24.0f},  {-3.0f, 365.0f, 24.0f},  {0.5f, 0.5f, 0.5f},
      {0.0f, 0.0f, 0.0f},      {25.0f, 25.0f, 24.0f},   {24.0f, 24.0f, 24.0f},
      {24.5f, 24.5f, 24.0f},   {-1e-30f, 365.0f, 24.0f}, {1e30f, 365.0f, 24.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(limitWorkDays(c.typed), c.days);
    EXPECT_EQ(limitWorkHours(c.typed), c.hours);
  }
}

int hourlyStop(const PayProfile& profile) {
  const auto stop = testing::stopOf([&] { (void)hourlyPay(profile); });
  if (!stop) return 0;
  EXPECT_EQ(stop->address.segment, kAddrHourlyPay.segment);
  EXPECT_EQ(stop->address.offset, kAddrHourlyPay.offset);
  return stop->error;
}

TEST(PayArithmeticTest, HourLineStops) {
  struct Case {
    PayProfile profile;
    int stop;
  };
  const Case cases[] = {
      {{27200, 0.0f, 8.0f}, kDivisionByZero},
      {{-1, 272.0f, 0.0f}, kDivisionByZero},
      {{0, 0.0f, 8.0f}, kOverflow},
      {{0, 272.0f, 0.0f}, kOverflow},
      {{0, 0.0f, 0.0f}, kOverflow},
      {{1'000'000, 1e-20f, 1e-20f}, kOverflow},  // 1e46 is no single
      {{kMinPay, 1e-20f, 1e-18f}, kOverflow},
      {{1, 1e-30f, 1e-30f}, kOverflow},
      // The product is not rounded to a single on the way: a work time far below the
      // smallest single still divides.
      {{1, 1e-20f, 1e-18f}, 0},
      {{kMaxPay, 1e-40f, 1e20f}, 0},
      {{0, 1e-40f, 1e-40f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.profile.annualPay << " / (" << c.profile.workDays
                                    << " * " << c.profile.workHours << ")");
    EXPECT_EQ(hourlyStop(c.profile), c.stop);
  }
  EXPECT_EQ(hourlyPay({0, 1e-40f, 1e-40f}), 0.0f);
}

// The single nearest to pay / (days × hours), from a double quotient that is checked to
// lie well clear of the midpoints between singles (where a second rounding could matter).
float nearestSingleQuotient(std::int32_t pay, float days, float hours) {
  const double quotient = pay / (static_cast<double>(days) * hours);  // product exact
  const auto single = static_cast<float>(quotient);
  for (float neighbour : {std::nextafter(single, -INFINITY), std::nextafter(single, INFINITY)}) {
    const double midpoint = (static_cast<double>(single) + neighbour) / 2;
    EXPECT_GT(std::fabs(quotient - midpoint), std::fabs(quotient) * 0x1p-45)
        << "too close to a midpoint to serve as a reference";
  }
  return single;
}

TEST(PayArithmeticTest, HourLineUsesTheUnroundedWorkTime) {
  // 0.1f × 0.3f rounded to a single first would give a different quotient.
  const float days = 0.1f, hours = 0.3f;
  const double workTime = static_cast<double>(days) * hours;  // exact
  ASSERT_NE(workTime, static_cast<double>(days * hours));
  const std::int32_t pays[] = {1, 7, 27200, 1'000'003, kMaxPay, kMinPay};
  for (std::int32_t pay : pays) {
    SCOPED_TRACE(pay);
    EXPECT_EQ(hourlyPay({pay, days, hours}), nearestSingleQuotient(pay, days, hours));
  }
  EXPECT_EQ(hourlyPay({1, 1e-20f, 1e-18f}), nearestSingleQuotient(1, 1e-20f, 1e-18f));
  EXPECT_EQ(hourlyPay({kMaxPay, 1e-40f, 1e20f}), nearestSingleQuotient(kMaxPay, 1e-40f, 1e20f));
}

TEST(PayArithmeticTest, NonNumbersStopInsteadOfSpreading) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(std::isnan(limitWorkDays(nan)));
  EXPECT_TRUE(std::isnan(limitWorkHours(nan)));
  EXPECT_EQ(hourlyStop({27200, nan, 8.0f}), kOverflow);
  const auto stopOf = [](auto compute) {
    try {
      compute();
    } catch (const ProgramStop& stop) {
      return stop.error;
    }
    return 0;
  };
  EXPECT_EQ(stopOf([&] { return minutePay(nan); }), kOverflow);
  EXPECT_EQ(stopOf([&] { return elapsedSeconds(0.0f, nan, 0); }), kOverflow);
  EXPECT_EQ(stopOf([&] { return shownAmount(nan); }), kOverflow);
}

TEST(PayArithmeticTest, ElapsedOnTheSameDayIsExactlyTheSingleDifference) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::int32_t> hundredths(0, 8'639'999);
  for (int i = 0; i < 20000; ++i) {
    // Readings of the clock: the single nearest to a count of hundredths.
    const auto start = static_cast<float>(hundredths(rng) / 100.0);
    const auto now = static_cast<float>(hundredths(rng) / 100.0);
    const float difference = now - start;
    if (elapsedSeconds(start, now, 0) != difference) {
      ADD_FAILURE() << now << " - " << start;
      break;
    }
  }
  EXPECT_EQ(elapsedSeconds(45296.78125f, 45296.78125f, 0), 0.0f);
  EXPECT_EQ(elapsedSeconds(0.0f, 86399.9921875f, 0), 86399.9921875f);
}

// The live counter's difference and product give what the extended precision gives, bit for
// bit, over operands of every size: those whose result a double holds exactly and the others.
TEST(PayArithmeticTest, LiveDifferenceAndProductAreTheExtendedOnes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFFu);
  std::uniform_int_distribution<int> days(-3, 3);
  const auto single = [&] {
    // Finite singles of any exponent, from subnormals to the largest.
    for (;;) {
      const float f = std::bit_cast<float>(bits(rng));
      if (std::isfinite(f)) return f;
    }
  };
  const FaultAddress at = kAddrLiveAmount;
  const auto extended = [&](auto compute) -> std::pair<bool, float> {
    try {
      return {true, compute()};
    } catch (const ProgramStop&) {
      return {false, 0.0f};  // raised: the fast path must raise too
    }
  };
  for (int i = 0; i < 20000; ++i) {
    // Half of the pairs near each other (clock readings, amounts), half of any size.
    const float a = single();
    const float b = i % 2 == 0 ? std::nextafter(a, 0.0f) * 0.75f : single();
    const int d = days(rng);
    const auto wantDifference = extended([&] {
      return storeSingle(extendedDifference(extendedSum(extendedFromReal(b, at),
                                                        extendedFromInteger(86'400LL * d)),
                                            extendedFromReal(a, at)),
                         at);
    });
    const auto gotDifference = extended([&] { return elapsedSeconds(a, b, d); });
    const auto wantProduct = extended([&] {
      return storeSingle(extendedProduct(extendedFromReal(a, at), extendedFromReal(b, at)), at);
    });
    const auto gotProduct = extended([&] { return earnedAmount(a, b); });
    ASSERT_EQ(gotDifference.first, wantDifference.first) << a << " " << b << " " << d;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(gotDifference.second),
              std::bit_cast<std::uint32_t>(wantDifference.second)) << a << " " << b << " " << d;
    ASSERT_EQ(gotProduct.first, wantProduct.first) << a << " " << b;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(gotProduct.second),
              std::bit_cast<std::uint32_t>(wantProduct.second)) << a << " " << b;
  }
}

TEST(PayArithmeticTest, LiveAmountAcrossMidnight) {
  const float rate = megasecondRate(27200);
  const float start = 86399.9921875f;            // 23:59:59.99
  const float now = 0.009999999776482582f;        // 00:00:00.01
  // now + 86400 - start is exact in a double; the single nearest to it.
  const auto expected = static_cast<float>((static_cast<double>(now) + 86400.0) - start);
  const float elapsed = elapsedSeconds(start, now, 1);
  EXPECT_EQ(elapsed, expected);
  EXPECT_GT(elapsed, 0.0175f);
  EXPECT_LT(elapsed, 0.0180f);
  // Without the day count the difference falls back by a day.
  EXPECT_EQ(elapsedSeconds(start, now, 0), now - start);
  EXPECT_LT(elapsedSeconds(start, now, 0), -86399.0f);

  const float earned = earnedAmount(elapsed, rate);
  EXPECT_EQ(earned, static_cast<float>(static_cast<double>(elapsed) * rate));
  EXPECT_GT(shownAmount(earned), 0.0);
  EXPECT_NEAR(shownAmount(earned), 0.0178125 * 862.50634765625 / 1e6, 1e-12);

  // One whole day later at the same time: exactly 86400 seconds.
  EXPECT_EQ(elapsedSeconds(start, start, 1), 86400.0f);
  EXPECT_EQ(elapsedSeconds(start, start, 2), 172800.0f);
}

TEST(PayArithmeticTest, EarnedAndShownAmounts) {
  const float rate = megasecondRate(27200);
  struct Case {
    float elapsed;
    double shown;  // the double nearest to the single product over 1,000,000
  };
  // A day's worth at 27,200 a year is 74.52 euro; the product 74,520,548.4375 rounds to
  // the single 74,520,552, whose millionth is 74.520552 as a double.
  const Case cases[] = {
      {86400.0f, 74.520552},
      {1.0f, 862.50634765625 / 1e6},
      {0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    const float earned = earnedAmount(c.elapsed, rate);
    EXPECT_EQ(earned, static_cast<float>(static_cast<double>(c.elapsed) * rate));
    EXPECT_EQ(shownAmount(earned), c.shown);
  }
  // The largest rate over a long run stays finite.
  const float top = megasecondRate(kMaxPay);
  EXPECT_TRUE(std::isfinite(shownAmount(earnedAmount(elapsedSeconds(0.0f, 0.0f, 100000), top))));
}

}  // namespace
}  // namespace rug
