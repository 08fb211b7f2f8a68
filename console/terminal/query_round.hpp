// The one round of queries the program sends a terminal at the start, and what their
// answers say: the keyboard protocol's flags, the colours (XTGETTCAP for Co, colors, RGB and
// Tc), the cursor's shape (DECRQSS), the colour of the 256-colour palette's last entry (an
// OSC 4 query, which terminals that answer no XTGETTCAP answer), and last the device
// attributes, which every terminal answers and whose answer closes the round. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/terminal/colour_map.hpp"

namespace rug {

// The round, in the order the answers come back.
inline constexpr std::string_view kQueryRound =
    "\x1b[?u"                    // the keyboard protocol's flags
    "\x1bP+q436f\x1b\\"           // Co: one name a query, since xterm stops at an unknown one
    "\x1bP+q636f6c6f7273\x1b\\"   // colors
    "\x1bP+q524742\x1b\\"         // RGB: direct colour
    "\x1bP+q5463\x1b\\"           // Tc: direct colour, in tmux's spelling
    "\x1bP$q q\x1b\\"             // the cursor's shape, as CSI Ps SP q
    "\x1b]4;255;?\x1b\\"           // palette entry 255: an answer shows 256 colours
    "\x1b[c";                    // the device attributes

struct QueryAnswers {
  bool closed = false;            // the device attributes have come
  bool keyboardProtocol = false;  // the flags have come: the protocol is there
  std::optional<int> colours;     // the colour count the terminal gave
  bool directColour = false;      // RGB or Tc given
  bool palette = false;           // palette entry 255 given: 256 colours at least
  std::optional<int> cursorStyle;  // Ps of CSI Ps SP q, 0-6
};

// What one reply changed.
enum class Answered { Nothing, Closed, KeyboardProtocol, Colours, CursorStyle };

// Takes one reply as the key decoder gives it (CSI ..., or ESC P or ESC ] ... ESC \).
Answered takeAnswer(std::string_view reply, QueryAnswers& answers);

// The depth the terminal's own answers give: 24-bit for RGB or Tc, else the larger of the
// count given and the palette's 256 (the name in TERM still tells a console's 8 colours
// from an emulator's); nothing where no colour was answered.
std::optional<ColourDepth> answeredDepth(const QueryAnswers& answers, std::string_view term);

// CSI Ps SP q giving the answered shape back; empty where no shape was answered.
std::string cursorStyleRestore(const QueryAnswers& answers);

}  // namespace rug
