// The typed pay figures and every amount derived from them: the rate lines of the
// summary and the running amount of the live counter, each in its own numeric type and
// rounded in the fixed order that the shown digits depend on.
#pragma once

#include <cstdint>

namespace rug {

// The three typed figures.
struct PayProfile {
  std::int32_t annualPay = 0;  // whole euro a year
  float workDays = 0;          // working days a year
  float workHours = 0;         // working hours a day
};

// The derived rates that are kept between screens.
struct RateSheet {
  float megasecondRate = 0;  // euro per 1,000,000 seconds of calendar time
  float hourlyPay = 0;
  float minutePay = 0;
  float secondPay = 0;
};

// Each result is rounded once from a 64-bit-significand intermediate into its type.
float megasecondRate(std::int32_t annualPay);   // annualPay / 31.536 (as a single)
double monthlyPay(std::int32_t annualPay);      // (annualPay × 30, exact) / 365
double dailyPay(std::int32_t annualPay);        // annualPay / 365
// annualPay / (workDays × workHours), the product not rounded. A zero product stops the
// program: Division by zero for a non-zero pay, Overflow for a zero pay; a quotient too
// large for a single stops it with Overflow.
float hourlyPay(const PayProfile& profile);
float minutePay(float hourly);                  // hourly / 60
float secondPay(float minute);                  // minute / 60

// The bounds applied to the typed figures: outside [0, 365] days become 365, outside
// [0, 24] hours become 24.
float limitWorkDays(float days);
float limitWorkHours(float hours);

// The live counter. `start` and `now` are seconds since midnight; `daysLater` counts the
// midnights passed since `start` was read (0 gives exactly now - start as a single).
float elapsedSeconds(float start, float now, int daysLater);
float earnedAmount(float elapsed, float rate);  // elapsed × rate
double shownAmount(float earned);               // earned / 1,000,000

}  // namespace rug
