// The platform's terminal and its settings from the environment, for the program's entry:
// the Windows console on Windows, the POSIX terminal elsewhere. Both hand the terminal back
// with restore(model) and tell with interactive() whether input and output are the terminal.
#pragma once

#include <string>

#include "console/terminal/environment.hpp"

#ifdef _WIN32
#include "console/terminal/windows/windows_terminal.hpp"
#else
#include "console/terminal/posix/locale_charset.hpp"
#include "console/terminal/posix/terminal.hpp"
#endif

namespace rug {

#ifdef _WIN32
using PlatformTerminal = WindowsTerminal;
inline WindowsTerminalSettings platformTerminalSettings() {
  return {std::string(environmentSetting("NO_COLOR")), std::string(environmentSetting("COLORTERM")),
          std::string(environmentSetting("TERM"))};
}
#else
using PlatformTerminal = PosixTerminal;
inline TerminalSettings platformTerminalSettings() {
  return {std::string(environmentSetting("TERM")), std::string(environmentSetting("COLORTERM")),
          std::string(environmentSetting("TERM_PROGRAM")),
          std::string(environmentSetting("NO_COLOR")), localeCharset()};
}
#endif

}  // namespace rug
