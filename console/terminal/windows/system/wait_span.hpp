// The port's waits in nanoseconds as the Windows waits take them: whole milliseconds,
// rounded up so that a wait for the clock's next step never ends before it.
#pragma once

#include <windows.h>

#include "console/terminal/terminal_port.hpp"

namespace rug {

inline DWORD waitMilliseconds(WaitNs timeout) {
  return timeout < 0 ? INFINITE : static_cast<DWORD>(wholeMilliseconds(timeout));
}

}  // namespace rug
