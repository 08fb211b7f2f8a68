// The title screen: the ORA RUGANDOR banner in asterisks, whose colour steps slowly
// from pass to pass, the credits and the invitation to press a key.
#pragma once

#include <string_view>

#include "console/text_console.hpp"
#include "core/key.hpp"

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

// How long one pass of the title loop lasts: the loop makes about 1,000 passes a colour,
// so the colour steps about once a second.
inline constexpr long long kTitlePassMs = 1;

// The passes that show the same colour as `colourLevel` right after it: how many more
// steps the level takes before its colour changes.
int passesLeftInColour(float colourLevel);

// How the title loop ended: the key that ended it and the passes it made, counting the
// one that took the key.
struct TitleEnd {
  Key key;
  long long passes = 0;
};

// Runs the title loop until a key comes: each pass steps `colourLevel`, draws the screen
// in its colour and looks for a key. The passes that show one colour draw the same screen,
// so only the first draws it; the others are counted, kTitlePassMs each, while one wait
// for a key runs, and a key ends the loop in the pass whose time it came in.
TitleEnd runTitleLoop(TextConsole& console, float& colourLevel);

}  // namespace rug
