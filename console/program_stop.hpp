// The ways a run ends. A stop never returns: it unwinds to the one place that writes
// the report, waits for the last key when it must and hands the terminal back.
#pragma once

#include <cstdint>
#include <string_view>

namespace rug {

// Run-time error numbers and the break's own stop code (distinct from every error).
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kInputPastEnd = 62;
inline constexpr int kBreakCode = 255;
// The terminal went away under the program: it ends quietly, with nothing to report.
inline constexpr int kTerminalLost = 256;

// Where a run-time error was raised: printed in the report as ssss:oooo.
struct FaultAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// One fixed address per step that can fail, so a report always names the same place.
inline constexpr FaultAddress kAddrHourlyPay{0x1A2F, 0x01C4};
inline constexpr FaultAddress kAddrMegasecondRate{0x1A2F, 0x0112};
inline constexpr FaultAddress kAddrMonthlyPay{0x1A2F, 0x0168};
inline constexpr FaultAddress kAddrDailyPay{0x1A2F, 0x0196};
inline constexpr FaultAddress kAddrMinutePay{0x1A2F, 0x0206};
inline constexpr FaultAddress kAddrSecondPay{0x1A2F, 0x0238};
inline constexpr FaultAddress kAddrLiveAmount{0x1A2F, 0x02A6};
inline constexpr FaultAddress kAddrMoveCursor{0x2C41, 0x0E5A};
inline constexpr FaultAddress kAddrSetColour{0x2C41, 0x0E16};
inline constexpr FaultAddress kAddrCharFromCode{0x2C41, 0x1132};
inline constexpr FaultAddress kAddrTextSlice{0x2C41, 0x12F8};
inline constexpr FaultAddress kAddrNumberEntry{0x2C41, 0x0A7C};

// Thrown by every stop and caught once, at the top of the run.
struct ProgramStop {
  int stopCode = 0;  // 0 normal end, an error number, or kBreakCode
  FaultAddress address{};
};

[[noreturn]] void raiseError(int number, FaultAddress where);
[[noreturn]] void endProgram();
[[noreturn]] void breakStop();

// The fixed message of a run-time error number ("Overflow", ...).
std::string_view errorMessage(int number);

}  // namespace rug
