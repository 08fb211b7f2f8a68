#include "app/pay_arithmetic.hpp"

#include <limits>

#include "app/extended_real.hpp"
#include "core/program_stop.hpp"

namespace rug {
namespace {

// 31,536,000 seconds in a 365-day year, scaled down by 1,000,000, as the nearest single.
constexpr float kYearMegaseconds = 31.536f;
constexpr double kMillion = 1'000'000.0;
constexpr std::int64_t kMonthDays = 30;
constexpr double kYearDays = 365.0;
constexpr float kSixty = 60.0f;
constexpr float kMaxWorkDays = 365.0f;
constexpr float kMaxWorkHours = 24.0f;
constexpr std::int64_t kDaySeconds = 86'400;

}  // namespace

float megasecondRate(std::int32_t annualPay) {
  const FaultAddress at = kAddrMegasecondRate;
  return storeSingle(extendedQuotient(extendedFromInteger(annualPay),
                                      extendedFromReal(kYearMegaseconds, at), at),
                     at);
}

double monthlyPay(std::int32_t annualPay) {
  const FaultAddress at = kAddrMonthlyPay;
  return storeDouble(extendedQuotient(extendedFromInteger(std::int64_t{annualPay} * kMonthDays),
                                      extendedFromReal(kYearDays, at), at),
                     at);
}

double dailyPay(std::int32_t annualPay) {
  const FaultAddress at = kAddrDailyPay;
  return storeDouble(
      extendedQuotient(extendedFromInteger(annualPay), extendedFromReal(kYearDays, at), at), at);
}

float hourlyPay(const PayProfile& profile) {
  const FaultAddress at = kAddrHourlyPay;
  const ExtendedReal workTime =
      extendedProduct(extendedFromReal(profile.workDays, at), extendedFromReal(profile.workHours, at));
  return storeSingle(extendedQuotient(extendedFromInteger(profile.annualPay), workTime, at), at);
}

float minutePay(float hourly) {
  const FaultAddress at = kAddrMinutePay;
  return storeSingle(
      extendedQuotient(extendedFromReal(hourly, at), extendedFromReal(kSixty, at), at), at);
}

float secondPay(float minute) {
  const FaultAddress at = kAddrSecondPay;
  return storeSingle(
      extendedQuotient(extendedFromReal(minute, at), extendedFromReal(kSixty, at), at), at);
}

float limitWorkDays(float days) {
  return days > kMaxWorkDays || days < 0.0f ? kMaxWorkDays : days;
}

float limitWorkHours(float hours) {
  return hours > kMaxWorkHours || hours < 0.0f ? kMaxWorkHours : hours;
}

namespace {

// The live counter's sum and product of singles, every pass. Where the result in doubles is
// exact, the extended precision holds the same value (its significand is wider), and
// storing it as a single rounds it once either way: the double is the answer. Every other
// case (a result that is inexact, zero, subnormal as a single or beyond one, or an operand
// that is no number) takes the extended path, which also raises the errors.

// a + b in doubles, and whether that sum is exact (the two-sum error term is zero).
bool exactSum(double a, double b, double& sum) {
  sum = a + b;
  const double bPart = sum - a;
  return (a - (sum - bPart)) + (b - bPart) == 0.0;
}

// The single that an exact double stores as, when it lies within the normal singles (no
// number, and anything beyond them, fails the comparisons).
bool storesPlainly(double exact, float& single) {
  const double magnitude = exact < 0.0 ? -exact : exact;
  if (!(magnitude >= std::numeric_limits<float>::min() &&
        magnitude <= std::numeric_limits<float>::max())) {
    return false;
  }
  single = static_cast<float>(exact);
  return true;
}

}  // namespace

float elapsedSeconds(float start, float now, int daysLater) {
  double later = 0.0;
  double difference = 0.0;
  float single = 0.0f;
  if (exactSum(now, static_cast<double>(kDaySeconds * daysLater), later) &&
      exactSum(later, -static_cast<double>(start), difference) && storesPlainly(difference, single)) {
    return single;
  }
  const FaultAddress at = kAddrLiveAmount;
  const ExtendedReal laterSum =
      extendedSum(extendedFromReal(now, at), extendedFromInteger(kDaySeconds * daysLater));
  return storeSingle(extendedDifference(laterSum, extendedFromReal(start, at)), at);
}

float earnedAmount(float elapsed, float rate) {
  // Two singles' significands make at most 48 bits: their product is exact in a double.
  float single = 0.0f;
  if (storesPlainly(static_cast<double>(elapsed) * static_cast<double>(rate), single)) return single;
  const FaultAddress at = kAddrLiveAmount;
  return storeSingle(extendedProduct(extendedFromReal(elapsed, at), extendedFromReal(rate, at)),
                     at);
}

double shownAmount(float earned) {
  const FaultAddress at = kAddrLiveAmount;
  return storeDouble(
      extendedQuotient(extendedFromReal(earned, at), extendedFromReal(kMillion, at), at), at);
}

}  // namespace rug
