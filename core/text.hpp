// Texts of the screen's character set: byte strings compared exactly, with the few
// operations the program applies to key texts and labels.
#pragma once

#include <string>

namespace rug {

// A sequence of 8-bit character codes. A key text is empty (no key), one character,
// or the code 0 followed by an extended key code.
using Text = std::string;

// A copy in which a to z become A to Z; every other code is kept.
Text upperCase(const Text& text);

// The one-character text of a code 0-255; any other code is an illegal function call.
Text charFromCode(int code);

// The two-character key text of a key without a character: code 0, then its code.
Text extendedKey(int code);

}  // namespace rug
