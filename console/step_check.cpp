#include "console/step_check.hpp"

#include "core/program_stop.hpp"
#include "console/text_console.hpp"

namespace rug {

void stepCheck(ConsoleStop stop) {
  StopFlags& flags = stop.requests();
  for (;;) {
    if (flags.breakRequest) {
      flags.breakRequest = false;
      breakStop();
    }
    if (!flags.pauseRequest) return;
    flags.pauseRequest = false;
    flags.paused = true;
    stop.flush();
    while (!flags.pauseRequest) {
      // Flushed each time: a resume or a resize while paused redraws the whole screen.
      stop.waitForInput(kNoLimit);
      if (stop.inputEnded()) break;  // nothing can resume it any more
    }
    flags.pauseRequest = false;
    flags.paused = false;
  }
}

}  // namespace rug
