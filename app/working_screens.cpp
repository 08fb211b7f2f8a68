#include "app/working_screens.hpp"

#include "app/title_screen.hpp"
#include "console/number_prompt.hpp"
#include "console/step_check.hpp"

namespace rug {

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

Text makeDateLabel(Clock& clock) {
  Text label = midText(dateText(clock), 4, 2);
  label += "/";
  label += leftText(dateText(clock), 2);
  label += "/";
  label += rightText(dateText(clock), 4);
  return label;
}

void askAnnualPay(TextConsole& console, PayProfile& profile) {
  stepCheck(console);
  console.setColour(10);
  NumberPrompt(console, kPayPrompt, profile.annualPay);
  console.setColour(2);
}

namespace {

// One time figure: its hint in colour 2 at column 40, then the prompt in colour 10 at
// column 1 of the same row, then the figure's limit.
void askTimeFigure(TextConsole& console, int row, std::string_view hint, std::string_view prompt,
                   float& figure, float (*limit)(float)) {
  stepCheck(console);
  console.moveCursor(row, 40);
  console.printLine(hint);
  console.setColour(10);
  console.moveCursor(row, 1);
  NumberPrompt(console, prompt, figure);
  stepCheck(console);
  figure = limit(figure);
}

}  // namespace

void askWorkTime(TextConsole& console, PayProfile& profile) {
  // Both ways in leave colour 2 set for the first hint.
  askTimeFigure(console, 2, kDaysHint, kDaysPrompt, profile.workDays, limitWorkDays);
  console.setColour(2);
  askTimeFigure(console, 3, kHoursHint, kHoursPrompt, profile.workHours, limitWorkHours);
}

namespace {

// "Data: dd/mm/yyyy - Ora: hh:mm:ss", written in four pieces.
void printDateLine(TextConsole& console, Clock& clock, const Text& dateLabel) {
  console.printText("Data: ");
  console.printText(dateLabel);
  console.printText(" - Ora: ");
  console.printLine(timeText(clock));
}

}  // namespace

Stopwatch drawSummary(TextConsole& console, Clock& clock, const PayProfile& profile,
                      RateSheet& rates, Text& dateLabel) {
  const ScreenMasks& masks = screenMasks();
  stepCheck(console);
  console.clearScreen();
  stepCheck(console);
  dateLabel = makeDateLabel(clock);
  stepCheck(console);
  console.setColour(2);
  printDateLine(console, clock, dateLabel);
  stepCheck(console);
  console.setColour(10);
  console.printLine("Ora stai guadagnando Euro");
  stepCheck(console);
  console.printLine("");
  stepCheck(console);
  console.setColour(2);
  console.printLine(formatAmount(masks.month, monthlyPay(profile.annualPay)));
  stepCheck(console);
  console.printLine(formatAmount(masks.day, dailyPay(profile.annualPay)));
  stepCheck(console);
  rates.hourlyPay = hourlyPay(profile);
  stepCheck(console);
  console.printLine(formatAmount(masks.hour, rates.hourlyPay));
  stepCheck(console);
  rates.minutePay = minutePay(rates.hourlyPay);
  stepCheck(console);
  console.printLine(formatAmount(masks.minute, rates.minutePay));
  stepCheck(console);
  rates.secondPay = secondPay(rates.minutePay);
  stepCheck(console);
  console.printLine(formatAmount(masks.second, rates.secondPay));
  stepCheck(console);
  console.printLine("");
  stepCheck(console);
  console.setColour(11);
  console.printLine(creditsLine1());
  stepCheck(console);
  console.setColour(3);
  console.printLine(creditsLine2());
  stepCheck(console);
  console.printLine("");
  stepCheck(console);
  console.setColour(12);
  console.printLine("Opzioni: 'ESC' Esci dal programma");
  stepCheck(console);
  console.printLine("         ' M ' Modifica i soli dati temporali");
  stepCheck(console);
  console.printLine("         ' R ' Modifica tutti i dati");
  stepCheck(console);
  const ClockReading now = clock.read();
  return Stopwatch{secondsOf(now), dayNumber(now)};
}

void drawLiveLines(TextConsole& console, Clock& clock, const RateSheet& rates,
                   const Stopwatch& stopwatch, Text& dateLabel) {
  const ScreenMasks& masks = screenMasks();
  stepCheck(console);
  dateLabel = makeDateLabel(clock);
  stepCheck(console);
  console.moveCursor(1, 1);
  console.setColour(10);
  printDateLine(console, clock, dateLabel);
  stepCheck(console);
  // The seconds since midnight and the day come from one reading, so a count that
  // runs past midnight keeps growing by whole days.
  const ClockReading now = clock.read();
  const auto daysLater = static_cast<int>(dayNumber(now) - stopwatch.day);
  const float elapsed = elapsedSeconds(stopwatch.start, secondsOf(now), daysLater);
  const double shown = shownAmount(earnedAmount(elapsed, rates.megasecondRate));
  stepCheck(console);
  console.printLine(formatAmount(masks.running, shown));
  stepCheck(console);
  console.moveCursor(2, 40);
  console.setColour(2);
  console.printLine(formatAmount(masks.precise, shown));
}

}  // namespace rug
