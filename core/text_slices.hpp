// The slices of a text by position: its left or right part, or a part from a position on,
// as the flow takes them to rearrange the date.
#pragma once

#include "core/text.hpp"

namespace rug {

// Slices that keep to the text: a count beyond it gives what there is, a position beyond
// its end the empty text. A negative count or a position below 1 is an illegal
// function call (error 5). Positions count from 1.
Text leftText(const Text& text, int count);
Text rightText(const Text& text, int count);
Text midText(const Text& text, int position, int count);

}  // namespace rug
