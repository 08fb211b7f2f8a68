// The key events the key tests expect, written short: a character, an extended code,
// a press without a key text, the pause and the break requests.
#pragma once

#include "console/terminal/key_decoder.hpp"

namespace rug::testing {

inline KeyEvent C(int code) { return {KeyEvent::Kind::Key, charFromCode(code), false}; }
inline KeyEvent X(int code, bool keepsPause = false) {
  return {KeyEvent::Kind::Key, extendedKey(code), keepsPause};
}
inline KeyEvent S(bool keepsPause = false) { return {KeyEvent::Kind::Silent, {}, keepsPause}; }
inline KeyEvent P(bool keepsPause = false) { return {KeyEvent::Kind::Pause, {}, keepsPause}; }
inline KeyEvent B() { return {KeyEvent::Kind::Break, {}, false}; }

}  // namespace rug::testing
