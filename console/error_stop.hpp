// The end of every run: the report of an error or a break, the last key wait when the
// program runs on a terminal, and nothing more; the terminal is handed back after it.
#pragma once

#include "console/key_input.hpp"
#include "console/screen_output.hpp"
#include "core/program_stop.hpp"

namespace rug {

// Writes the report of `stop` at the cursor and, for an error or a break on a terminal,
// waits for one key. `interactive`: standard input and output are both the terminal.
void finishRun(ScreenOutput& screen, KeyInput& keys, const ProgramStop& stop, bool interactive);

}  // namespace rug
