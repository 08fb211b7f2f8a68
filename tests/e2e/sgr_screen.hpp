// A terminal's own dump of its screen (text with SGR colour sequences) read into cells, and
// the 256-colour palette that such dumps name colours from.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/emulated_screen.hpp"

namespace rug::e2e {

struct TextCell {
  std::string text = " ";
  Rgb fg;
  bool defaultFg = true;  // no colour set: the terminal's own foreground
  int palette = -1;       // the palette entry named, where one was
  bool bold = false;
  std::optional<Rgb> bg;  // the background, where the terminal tells it
};

struct TextScreen {
  std::vector<std::vector<TextCell>> rows;
  std::string rowText(int row) const;            // 1-based, trailing blanks trimmed
  const TextCell& cell(int row, int col) const;  // 1-based
};

// Reads a dump of the screen with SGR colour sequences (tmux's `capture-pane -p -e`, kitty's
// `get-text --ansi`, xterm's print-immediate): one line per row, with ';' or ':' between
// parameters.
TextScreen parseSgrScreen(std::string_view dump, int rows, int cols);
// The xterm 256-colour palette: the 16 ANSI colours as xterm shows them, the 6x6x6 cube and
// the grey ramp.
Rgb paletteRgb(int index);

}  // namespace rug::e2e
