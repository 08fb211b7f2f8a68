/*
 * Stops a run by throwing a ProgramStop, so callers never continue past it; only an error passes
 * on a number and address, and unlisted numbers share one generic message.
 */
#include "core/program_stop.hpp"

namespace rug {

void raiseError(int number, FaultAddress where) { throw ProgramStop{StopKind::Error, number, where}; }

void endProgram() { throw ProgramStop{StopKind::End, 0, {}}; }

void breakStop() { throw ProgramStop{StopKind::Break, 0, {}}; }

std::string_view errorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOverflow: return "Overflow";
    case kDivisionByZero: return "Division by zero";
    case kInputPastEnd: return "Input past end of file";
    default: return "Unprintable error";
  }
}

}  // namespace rug
