// The program's whole control flow: title, entry, summary and the live counter, until
// ESC, M or R; and the run around it that ends every stop in one place.
#pragma once

#include "app/pay_arithmetic.hpp"
#include "console/system_clock.hpp"
#include "console/text_console.hpp"

namespace rug {

enum class FlowState { TitleScreen, EnterAll, EnterTime, Summary, Ticking };

// All state of one run; numbers start at 0 and texts empty.
struct ProgramFlow {
  PayProfile profile;
  RateSheet rates;
  float colourLevel = 0.0f;
  Text lastKey;
  Text dateLabel;
  float stopwatchStart = 0.0f;
  long long stopwatchDay = 0;
  FlowState state = FlowState::TitleScreen;
};

// How long a title pass waits for a key when none is waiting: a key is answered at once,
// the loop costs almost nothing, and the colour steps about once a second. The live
// counter waits instead until the clock's next hundredth, or a key.
inline constexpr int kPassWaitMs = 1;
// Title passes run in groups of this many, waiting once per group.
inline constexpr int kTitleGroup = 10;

// Runs the flow from the start; it ends only by a stop (it throws ProgramStop).
[[noreturn]] void runFlow(ProgramFlow& flow, TextConsole& console, Clock& clock);

// Runs the flow and finishes whatever stop ends it: the report, the last key wait when
// `interactive`. Returns the exit status, always 0.
int runProgram(TextConsole& console, Clock& clock, bool interactive);

}  // namespace rug
