// The platform's terminal and its settings from the environment, for the program's entry:
// the Windows console on Windows, the POSIX terminal elsewhere. Both hand the terminal back
// with restore(model) and tell with interactive() whether input and output are the terminal.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "console/terminal/windows/windows_terminal.hpp"
#else
#include "console/terminal/posix/locale_charset.hpp"
#include "console/terminal/posix/terminal.hpp"
#endif

namespace rug {

inline std::string environmentSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

#ifdef _WIN32
using PlatformTerminal = WindowsTerminal;
inline WindowsTerminalSettings platformTerminalSettings() {
  return {environmentSetting("NO_COLOR")};
}
#else
using PlatformTerminal = PosixTerminal;
inline TerminalSettings platformTerminalSettings() {
  return {environmentSetting("TERM"), environmentSetting("COLORTERM"),
          environmentSetting("TERM_PROGRAM"), environmentSetting("NO_COLOR"), localeCharset()};
}
#endif

}  // namespace rug
