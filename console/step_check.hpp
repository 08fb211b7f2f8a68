// The break and pause requests, and the check between two steps of the flow where they
// take effect. The console sets the requests as the keys and signals come in; only the
// check acts on them.
#pragma once

namespace rug {

class ConsoleStop;

// Requests set by the keyboard handling and acted on by stepCheck.
struct StopFlags {
  bool breakRequest = false;
  bool pauseRequest = false;
  bool paused = false;
};

// A pending break request makes the break stop; a pending pause request holds the
// program until the next key press. Returns at once when there is none.
void stepCheck(ConsoleStop console);

}  // namespace rug
