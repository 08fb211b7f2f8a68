// The working screens: the entry of the three figures, the summary with the five rate
// lines, and the two lines that the live counter rewrites on every pass.
#pragma once

#include "app/pay_arithmetic.hpp"
#include "core/system_clock.hpp"
#include "console/text_console.hpp"

namespace rug {

// The start of a live count: the seconds since midnight and the day they belong to.
struct Stopwatch {
  float start = 0.0f;
  long long day = 0;
};

// The yearly pay, on the cleared screen at the cursor.
void askAnnualPay(TextConsole& console, PayProfile& profile);
// The working days and hours, rows 2 and 3, with their hints and limits.
void askWorkTime(TextConsole& console, PayProfile& profile);
// Clears the screen and draws the summary, computing the rates as it goes; returns the
// stopwatch taken once the last line is on screen.
Stopwatch drawSummary(TextConsole& console, Clock& clock, const PayProfile& profile,
                      RateSheet& rates, Text& dateLabel);
// One rewrite of the live lines (rows 1 and 2); leaves green (colour 2) set.
void drawLiveLines(TextConsole& console, Clock& clock, const RateSheet& rates,
                   const Stopwatch& stopwatch, Text& dateLabel);

}  // namespace rug
