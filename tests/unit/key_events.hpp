// The key events the key tests expect, written short: a character, an extended code,
// a press that gives no key, the pause and the break requests.
#pragma once

#include "console/terminal/key_decoder.hpp"

namespace rug::testing {

inline KeyEvent C(int code) { return charKey(static_cast<std::uint32_t>(code)); }
inline KeyEvent X(int code, bool keepsPause = false) { return extKey(code, keepsPause); }
inline KeyEvent S(bool keepsPause = false) { return silent(keepsPause); }
inline KeyEvent P(bool keepsPause = false) { return pauseKey(keepsPause); }
inline KeyEvent B() { return breakKey(); }

}  // namespace rug::testing
