// Texts of the screen's character set: byte strings compared exactly, with the few
// operations the program applies to them.
#pragma once

#include <string>

namespace rug {

// A sequence of 8-bit character codes.
using Text = std::string;

// A copy in which a to z become A to Z; every other code is kept.
Text upperCase(const Text& text);

// The one-character text of a code 0-255; any other code is an illegal function call.
Text charFromCode(int code);

}  // namespace rug
