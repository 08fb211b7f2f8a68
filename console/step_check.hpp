// The check between two steps of the flow, where a break or pause request takes effect.
#pragma once

#include "console/text_console.hpp"

namespace rug {

// A pending break request makes the break stop; a pending pause request holds the
// program until the next key press. Returns at once when there is none.
void stepCheck(TextConsole& console);

}  // namespace rug
