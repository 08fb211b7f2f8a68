// The terminal's terminfo description read from the database: the files and the
// environment settings that say where they are.
#pragma once

#include <optional>
#include <string_view>

#include "console/terminal/terminfo.hpp"

namespace rug {

// The facts of the first usable description of `term` in the folders that TERMINFO, HOME
// and TERMINFO_DIRS name and the systems' own; nothing where none is found.
std::optional<TerminfoFacts> terminfoFactsOf(std::string_view term);

}  // namespace rug
