// How the sixteen PC text colours are written on a terminal of a given colour depth.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rug {

enum class ColourDepth : std::uint8_t {
  TrueColour,  // 24-bit: the exact PC colours
  Palette256,  // the nearest entries of the 256-colour palette
  Ansi16,      // the sixteen ANSI colours, 90-97 for the bright ones
  Ansi8,       // eight colours, bold for the bright ones
  NoColour,    // the terminal's own colours, bold for the bright ones, a reset for the others
};

// What the user's settings decide alone: no colour for a NO_COLOR that is not empty, 24-bit
// for COLORTERM truecolor or 24bit; nothing otherwise.
std::optional<ColourDepth> depthFromSettings(std::string_view colorterm,
                                             std::string_view noColor);

// The depth a terminal offers, from the COLORTERM and NO_COLOR settings first, then from
// `colours`, the colour count of the terminal's description (0 for none), and where no
// description was found from the name in TERM.
ColourDepth colourDepthFor(std::string_view colorterm, std::string_view term,
                           std::string_view noColor = {},
                           std::optional<int> colours = std::nullopt);

// The RGB value of a PC colour 0-15, as 0xRRGGBB.
std::uint32_t pcColourRgb(int colour);

// The 256-colour palette entry nearest to a PC colour, searched for (the renderer uses a
// table of the answers).
int nearestPaletteEntry(int colour);

// SGR parameters (without ESC [ and m) that set foreground `fg` on a black background.
// For Ansi8 the bold attribute is part of it: "1;3x" for bright, "22;3x" otherwise.
std::string colourParameters(ColourDepth depth, int fg);
// SGR parameters that set the black background (none for NoColour).
std::string_view blackBackground(ColourDepth depth);

}  // namespace rug
