// Asking for one number: the prompt, the edited line, and "Redo from start" until the
// line reads as a value of the target's type. The target is written only then.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/text_console.hpp"

namespace rug {

// Prints `prompt` at the cursor in the current colour, lets the user edit a line and
// asks again until it reads as a number of the target's type; returns with the cursor
// at column 1 of the row below the accepted entry.
void NumberPrompt(TextConsole& console, std::string_view prompt, std::int32_t& target);
void NumberPrompt(TextConsole& console, std::string_view prompt, float& target);

}  // namespace rug
