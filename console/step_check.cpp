#include "console/step_check.hpp"

#include "console/program_stop.hpp"
#include "console/text_console.hpp"

namespace rug {

void stepCheck(TextConsole& console) {
  StopFlags& flags = console.stops_;
  for (;;) {
    if (flags.breakRequest) {
      flags.breakRequest = false;
      breakStop();
    }
    if (!flags.pauseRequest) return;
    flags.pauseRequest = false;
    flags.paused = true;
    console.flush();
    while (!flags.pauseRequest) {
      // Flushed each time: a resume or a resize while paused redraws the whole screen.
      console.waitForInput(kNoLimit);
      if (console.inputEnded()) break;  // nothing can resume it any more
    }
    flags.pauseRequest = false;
    flags.paused = false;
  }
}

}  // namespace rug
