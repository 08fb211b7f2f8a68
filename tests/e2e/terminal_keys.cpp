/*
 * Looks up how a key is spelled in a constant table, using the key's enumeration value as the row
 * index, and lists the keys for the probe.
 */
#include "tests/e2e/terminal_keys.hpp"

#include <cstddef>

namespace rug::e2e {

namespace {

// In the order of the enumeration.
constexpr KeySpelling kSpellings[] = {
    {"Insert", "Insert", "IC", "\x1b[2~"},
    {"Delete", "Delete", "DC", "\x1b[3~"},
    {"Home", "Home", "Home", "\x1b[H"},
    {"End", "End", "End", "\x1b[F"},
    {"Left", "Left", "Left", "\x1b[D"},
    {"Right", "Right", "Right", "\x1b[C"},
    {"Up", "Up", "Up", "\x1b[A"},
    {"Ctrl+End", "ctrl+End", "C-End", "\x1b[1;5F"},
    {"Ctrl+Left", "ctrl+Left", "C-Left", "\x1b[1;5D"},
    {"Alt+A", "alt+a", "M-a",
     "\x1b"
     "a"},
    {"Alt+Left", "alt+Left", "M-Left", "\x1b[1;3D"},
    {"Ctrl+C", "ctrl+c", "C-c", "\x03"},
    {"Pause", "Pause", "", "\x1b[57362u"},
    {"Ctrl+Pause", "ctrl+Pause", "", "\x1b[57362;5u"},
    {"Ctrl+Alt+P", "ctrl+alt+p", "C-M-p", "\x1b\x10"},
    {"Ctrl+Alt+B", "ctrl+alt+b", "C-M-b", "\x1b\x02"},
};
// CtrlAltB is 15, so 16 rows are required. This catches a missing row but not two swapped ones,
// and a key added after CtrlAltB must take its place here.
static_assert(sizeof kSpellings / sizeof kSpellings[0] ==
              static_cast<std::size_t>(Key::CtrlAltB) + 1);

}  // namespace

// No range check: Key::Up is 6 and picks the seventh row. The reference stays valid throughout the
// run.
const KeySpelling& spelling(Key key) { return kSpellings[static_cast<std::size_t>(key)]; }

// Every key but CtrlC.
const std::vector<Key> kProbeKeys = {Key::Insert,    Key::Delete,   Key::Home,    Key::End,
                                     Key::Left,      Key::Right,    Key::Up,      Key::CtrlEnd,
                                     Key::CtrlLeft,  Key::AltA,     Key::AltLeft, Key::Pause,
                                     Key::CtrlPause, Key::CtrlAltP, Key::CtrlAltB};

}  // namespace rug::e2e
