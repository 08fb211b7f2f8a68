#include "app/working_screens.hpp"

#include <string_view>

#include "app/title_screen.hpp"
#include "console/number_prompt.hpp"
#include "console/step_check.hpp"
#include "core/amount_format.hpp"
#include "core/text_slices.hpp"

namespace rug {

namespace {

// The colours of the working screens, by their numbers among the sixteen text colours.
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;

// The column of the entry's hints and of the live counter's precise amount.
constexpr int kRightColumn = 40;

constexpr std::string_view kPayPrompt = "Quanto guadagni all'anno? Euro ";
constexpr std::string_view kDaysPrompt = "Quanti giorni lavori all'anno? ";
constexpr std::string_view kHoursPrompt = "Quante ore lavori al giorno? ";
constexpr std::string_view kDaysHint = "(mediamente sono 272)";
constexpr std::string_view kHoursHint = "(mediamente sono 8)";

// The print masks of the amounts, made once.
struct ScreenMasks {
  AmountMask month;
  AmountMask day;
  AmountMask hour;
  AmountMask minute;
  AmountMask second;
  AmountMask running;
  AmountMask precise;
};

const ScreenMasks& screenMasks() {
  static const ScreenMasks masks{
      parseMask("Guadagno al mese:    Euro #########.##"),
      parseMask("Guadagno al giorno:  Euro #########.##"),
      parseMask("Guadagno all'ora:    Euro #########.##"),
      parseMask("Guadagno al minuto:  Euro #########.##"),
      parseMask("Guadagno al secondo: Euro #########.####"),
      parseMask("Ora stai guadagnando Euro #########.##"),
      parseMask("(Euro #########.########)"),
  };
  return masks;
}

// dd/mm/yyyy from three fresh readings of the date text (mm-dd-yyyy).
Text makeDateLabel(Clock& clock) {
  Text label = midText(dateText(clock), 4, 2);
  label += "/";
  label += leftText(dateText(clock), 2);
  label += "/";
  label += rightText(dateText(clock), 4);
  return label;
}

// One time figure: its hint in green at the right column, then the prompt in light green
// at column 1 of the same row, then the figure's limit.
void askTimeFigure(TextConsole& console, int row, std::string_view hint, std::string_view prompt,
                   float& figure, float (*limit)(float)) {
  stepCheck(console.keys);
  console.screen.moveCursor(row, kRightColumn);
  console.screen.printLine(hint);
  console.screen.setColour(kLightGreen);
  console.screen.moveCursor(row, 1);
  NumberPrompt(console, prompt, figure);
  stepCheck(console.keys);
  figure = limit(figure);
}

// "Data: dd/mm/yyyy - Ora: hh:mm:ss", written in four pieces.
void printDateLine(ScreenOutput& screen, Clock& clock, const Text& dateLabel) {
  screen.printText("Data: ");
  screen.printText(dateLabel);
  screen.printText(" - Ora: ");
  screen.printLine(timeText(clock));
}

// What a row of the summary shows besides a fixed text: an amount, worked out from the
// typed figures when its row is reached (so that a stop it raises is reported there), or
// one of the credit lines.
enum class Shown { Text, MonthlyPay, DailyPay, HourlyPay, MinutePay, SecondPay, Credits1, Credits2 };

constexpr int kSameColour = -1;

struct SummaryRow {
  int row;
  int colour;  // set before the row is written; kSameColour keeps the one set
  Shown shown;
  std::string_view text = {};  // for Shown::Text; empty for a blank row
};

// Rows 2 to 15, written one under the other after the date line.
constexpr SummaryRow kSummaryRows[] = {
    {2, kLightGreen, Shown::Text, "Ora stai guadagnando Euro"},
    {3, kSameColour, Shown::Text},
    {4, kGreen, Shown::MonthlyPay},
    {5, kSameColour, Shown::DailyPay},
    {6, kSameColour, Shown::HourlyPay},
    {7, kSameColour, Shown::MinutePay},
    {8, kSameColour, Shown::SecondPay},
    {9, kSameColour, Shown::Text},
    {10, kLightCyan, Shown::Credits1},
    {11, kCyan, Shown::Credits2},
    {12, kSameColour, Shown::Text},
    {13, kLightRed, Shown::Text, "Opzioni: 'ESC' Esci dal programma"},
    {14, kSameColour, Shown::Text, "         ' M ' Modifica i soli dati temporali"},
    {15, kSameColour, Shown::Text, "         ' R ' Modifica tutti i dati"},
};

// A line of the summary, then the step check that follows every line.
void printChecked(TextConsole& console, std::string_view line) {
  console.screen.printLine(line);
  stepCheck(console.keys);
}

// The text of a row. The rates that the live counter keeps are worked out in a step of
// their own, before their line is made.
std::string summaryLine(const SummaryRow& row, KeyInput& keys, const PayProfile& profile,
                        RateSheet& rates) {
  const ScreenMasks& masks = screenMasks();
  const auto kept = [&](float& rate, float value) {
    rate = value;
    stepCheck(keys);
    return rate;
  };
  switch (row.shown) {
    case Shown::Text: return std::string(row.text);
    case Shown::MonthlyPay: return formatAmount(masks.month, monthlyPay(profile.annualPay));
    case Shown::DailyPay: return formatAmount(masks.day, dailyPay(profile.annualPay));
    case Shown::HourlyPay:
      return formatAmount(masks.hour, kept(rates.hourlyPay, hourlyPay(profile)));
    case Shown::MinutePay:
      return formatAmount(masks.minute, kept(rates.minutePay, minutePay(rates.hourlyPay)));
    case Shown::SecondPay:
      return formatAmount(masks.second, kept(rates.secondPay, secondPay(rates.minutePay)));
    case Shown::Credits1: return std::string(creditsLine1());
    case Shown::Credits2: return std::string(creditsLine2());
  }
  return {};
}

}  // namespace

void askAnnualPay(TextConsole& console, PayProfile& profile) {
  stepCheck(console.keys);
  console.screen.setColour(kLightGreen);
  NumberPrompt(console, kPayPrompt, profile.annualPay);
  console.screen.setColour(kGreen);
}

void askWorkTime(TextConsole& console, PayProfile& profile) {
  // Both ways in leave green set for the first hint.
  askTimeFigure(console, 2, kDaysHint, kDaysPrompt, profile.workDays, limitWorkDays);
  console.screen.setColour(kGreen);
  askTimeFigure(console, 3, kHoursHint, kHoursPrompt, profile.workHours, limitWorkHours);
}

Stopwatch drawSummary(TextConsole& console, Clock& clock, const PayProfile& profile,
                      RateSheet& rates, Text& dateLabel) {
  stepCheck(console.keys);
  console.screen.clearScreen();
  stepCheck(console.keys);
  dateLabel = makeDateLabel(clock);
  stepCheck(console.keys);
  console.screen.setColour(kGreen);
  printDateLine(console.screen, clock, dateLabel);
  stepCheck(console.keys);
  for (const SummaryRow& row : kSummaryRows) {
    if (row.colour != kSameColour) console.screen.setColour(row.colour);
    printChecked(console, summaryLine(row, console.keys, profile, rates));
  }
  const ClockReading now = clock.read();
  return Stopwatch{secondsOf(now), dayNumber(now)};
}

void drawLiveLines(TextConsole& console, Clock& clock, const RateSheet& rates,
                   const Stopwatch& stopwatch, Text& dateLabel) {
  const ScreenMasks& masks = screenMasks();
  stepCheck(console.keys);
  dateLabel = makeDateLabel(clock);
  stepCheck(console.keys);
  console.screen.moveCursor(1, 1);
  console.screen.setColour(kLightGreen);
  printDateLine(console.screen, clock, dateLabel);
  stepCheck(console.keys);
  // The seconds since midnight and the day come from one reading, so a count that
  // runs past midnight keeps growing by whole days.
  const ClockReading now = clock.read();
  const auto daysLater = static_cast<int>(dayNumber(now) - stopwatch.day);
  const float elapsed = elapsedSeconds(stopwatch.start, secondsOf(now), daysLater);
  const double shown = shownAmount(earnedAmount(elapsed, rates.megasecondRate));
  stepCheck(console.keys);
  console.screen.printLine(formatAmount(masks.running, shown));
  stepCheck(console.keys);
  console.screen.moveCursor(2, kRightColumn);
  console.screen.setColour(kGreen);
  console.screen.printLine(formatAmount(masks.precise, shown));
}

}  // namespace rug
