// The ways a run ends. A stop never returns: it unwinds to the one place that writes
// the report, waits for the last key when it must and hands the terminal back.
#pragma once

#include <cstdint>
#include <string_view>

namespace rug {

// Run-time error numbers.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kInputPastEnd = 62;

// How a run ends.
enum class StopKind {
  End,           // the normal end
  Error,         // a run-time error, reported with its number and address
  Break,         // the user's break
  TerminalLost,  // the terminal went away under the program: a quiet end, nothing reported
};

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
  StopKind kind = StopKind::End;
  int error = 0;            // the error number of StopKind::Error
  FaultAddress address{};   // where that error was raised
};

[[noreturn]] void raiseError(int number, FaultAddress where);
[[noreturn]] void endProgram();
[[noreturn]] void breakStop();

// The fixed message of a run-time error number ("Overflow", ...).
std::string_view errorMessage(int number);

}  // namespace rug
