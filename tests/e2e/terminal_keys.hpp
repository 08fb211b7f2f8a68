// The keys without a character of their own that the real-terminal tests type, and how each
// way of typing them spells them.
#pragma once

#include <vector>

namespace rug::e2e {

enum class Key {
  Insert,
  Delete,
  Home,
  End,
  Left,
  Right,
  Up,
  CtrlEnd,
  CtrlLeft,
  AltA,
  AltLeft,
  CtrlC,
  Pause,
  CtrlPause,
  CtrlAltP,
  CtrlAltB,
};

struct KeySpelling {
  const char* name;        // for people
  const char* xdotool;     // xdotool's key name
  const char* tmux;        // tmux's send-keys name; empty where it has none
  const char* xtermBytes;  // what xterm sends, in its normal cursor key mode (Pause and
                           // Ctrl+Pause as the kitty keyboard protocol reports them)
};
const KeySpelling& spelling(Key key);

// The keys that the hand-back probe types, one after another.
extern const std::vector<Key> kProbeKeys;

}  // namespace rug::e2e
