// The terminal's colour depth with its terminfo description read from the database: the
// files and the environment settings that say where they are.
#pragma once

#include <optional>
#include <string_view>

#include "console/terminal/colour_map.hpp"

namespace rug {

// The colour count of the first usable description of `term` in the folders that
// TERMINFO, HOME and TERMINFO_DIRS name and the system's own; nothing where none is found.
std::optional<int> terminfoColoursOf(std::string_view term);

// colourDepthFor with the description read only where COLORTERM and NO_COLOR leave the
// depth open.
ColourDepth terminalColourDepth(std::string_view colorterm, std::string_view term,
                                std::string_view noColor);

}  // namespace rug
