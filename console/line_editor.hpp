// The line editor of the number entry: one line typed and edited right after a prompt,
// echoed on the text screen, handed back when Enter is pressed.
#pragma once

#include <cstddef>

#include "console/key_input.hpp"
#include "console/screen_output.hpp"
#include "core/text.hpp"

namespace rug {

// A line holds at most this many characters.
inline constexpr std::size_t kEntryLimit = 255;

// Edits a fresh line that begins at the cursor (where the prompt ended) and returns its
// text at Enter, with the cursor left where it stood then. Ctrl+C and a break request
// make the break stop; the end of a redirected input is error 62.
Text editLine(ScreenOutput& screen, KeyInput& keys);

// The line as Enter handed it back, and how often it was rewritten on screen after a change
// of its text (keys typed ahead go in by groups, one rewrite a group).
struct EditedLine {
  Text text;
  int redraws = 0;
};
// editLine, also telling how often it rewrote the line: for tests and measurements.
EditedLine editLineCounted(ScreenOutput& screen, KeyInput& keys);

}  // namespace rug
