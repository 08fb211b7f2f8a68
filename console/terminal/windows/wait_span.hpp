// The port's waits in nanoseconds as the Windows waits take them: whole milliseconds,
// rounded up so that a wait for the clock's next step never ends before it.
#pragma once

#include <windows.h>

#include "console/terminal/terminal_port.hpp"

namespace rug {

inline DWORD waitMilliseconds(WaitNs timeout) {
  if (timeout < 0) return INFINITE;
  return static_cast<DWORD>((timeout + kNsPerMs - 1) / kNsPerMs);
}

}  // namespace rug
