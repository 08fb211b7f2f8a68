// rugandor: shows, second by second, how much money a worker is earning.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "app/command_line.hpp"
#include "app/program_flow.hpp"
#include "console/terminal/local_clock.hpp"
#include "console/terminal/platform_terminal.hpp"
#include "console/text_console.hpp"

int main(int argc, char** argv) {
  // The options are answered before the terminal is taken: they change no mode and send
  // nothing to it but their text.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const rug::CommandLineAnswer answer = rug::readCommandLine(args, RUGANDOR_VERSION);
  if (!answer.run) {
    std::FILE* stream = answer.toErrors ? stderr : stdout;
    errno = 0;
    const bool written = std::fwrite(answer.text.data(), 1, answer.text.size(), stream) ==
                             answer.text.size() &&
                         std::fflush(stream) == 0;
    if (!written && !answer.toErrors) {
      // An answer that did not reach its reader (a full disk, a closed pipe) is a failure.
      const int cause = errno;
      std::fprintf(stderr, "rugandor: write error%s%s\n", cause != 0 ? ": " : "",
                   cause != 0 ? std::strerror(cause) : "");
      return 1;
    }
    return answer.status;
  }

  rug::PlatformTerminal terminal(rug::platformTerminalSettings());
  rug::TextConsole console(terminal);
  rug::LocalClock clock;
  int status = 0;
  try {
    status = rug::runProgram(console, clock, terminal.interactive());
  } catch (const std::exception& e) {
    terminal.restore(console.screen.model());
    std::fprintf(stderr, "rugandor: %s\n", e.what());
    return 0;
  }
  terminal.restore(console.screen.model());
  return status;
}
