// The title screen: the ORA RUGANDOR banner in asterisks, whose colour steps slowly
// from pass to pass, the credits and the invitation to press a key.
#pragma once

#include <string_view>

#include "console/text_console.hpp"

namespace rug {

// The two credit lines, shown on the title and on the summary screen.
std::string_view creditsLine1();
std::string_view creditsLine2();

// One step of the colour accumulator, in single precision: +0.001, past 15 back to 2.
void stepColourLevel(float& colourLevel);
// The colour a level shows: the level rounded down.
int titleColour(float colourLevel);

// Draws the title screen once in the banner colour `colour` (rows 5-15).
void drawTitleScreen(TextConsole& console, int colour);

}  // namespace rug
