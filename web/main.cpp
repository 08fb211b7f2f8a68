// rugandor in a web page: the program draws on the page's rows; when it ends its last screen
// stays, and a key starts it again.
#include <cstdio>
#include <exception>

#include "app/program_flow.hpp"
#include "console/terminal/local_clock.hpp"
#include "console/terminal/web/web_terminal.hpp"
#include "console/text_console.hpp"

int main() {
  for (;;) {
    rug::WebTerminal terminal;
    rug::TextConsole console(terminal);
    rug::LocalClock clock;
    try {
      (void)rug::runProgram(console, clock, true);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "rugandor: %s\n", e.what());
    }
    terminal.restore(console.screen.model());
    terminal.waitForAnyKey();
  }
}
