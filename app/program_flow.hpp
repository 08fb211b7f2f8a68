// The program's whole run: the control flow (title, entry, summary and the live counter,
// until ESC, M or R) and around it the one place that ends every stop.
#pragma once

#include "core/system_clock.hpp"
#include "console/text_console.hpp"

namespace rug {

// Runs the flow and finishes whatever stop ends it: the report, the last key wait when
// `interactive`. Returns the exit status, always 0.
int runProgram(TextConsole& console, Clock& clock, bool interactive);

}  // namespace rug
