/*
 * Loops because another request may arrive during a hold; a break goes before a pause.
 */
#include "console/step_check.hpp"

#include "console/key_input.hpp"
#include "core/program_stop.hpp"

namespace rug {

void stepCheck(KeyInput& keys) {
  for (;;) {
    if (keys.takeBreak()) breakStop();
    if (!keys.takePause()) return;
    keys.holdPause();
  }
}

}  // namespace rug
