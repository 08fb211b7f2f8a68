// The program's one path to the screen and the keyboard, over a terminal port: its screen
// output and its key input. The flow and its screens hold the console; the line editor and
// the stops are handed the two parts, and the step check the keys alone.
#pragma once

#include "console/key_input.hpp"
#include "console/screen_output.hpp"
#include "console/terminal/terminal_port.hpp"
#include "core/screen_model.hpp"

namespace rug {

struct TextConsole {
  explicit TextConsole(TerminalPort& port) : screen(port), keys(port, screen) {}
  // A console whose screen starts as `start` (for tests that look for cells left alone).
  TextConsole(TerminalPort& port, const ScreenModel& start) : screen(port, start), keys(port, screen) {}

  ScreenOutput screen;
  KeyInput keys;
};

}  // namespace rug
