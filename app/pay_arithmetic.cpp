#include "app/pay_arithmetic.hpp"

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

float elapsedSeconds(float start, float now, int daysLater) {
  const FaultAddress at = kAddrLiveAmount;
  const ExtendedReal later =
      extendedSum(extendedFromReal(now, at), extendedFromInteger(kDaySeconds * daysLater));
  return storeSingle(extendedDifference(later, extendedFromReal(start, at)), at);
}

float earnedAmount(float elapsed, float rate) {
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
