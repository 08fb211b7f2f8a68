// The modes the program changes on the terminal, each with what sets it and what undoes it
// in one table. Setting a mode records it in the list and writes its sequence in one call;
// every way out (the normal end, a stop, a signal, a crash) undoes this one list, newest
// first; the signal handlers' ready-made reset string is built from it. Where the terminal
// tells its own sequences (its terminfo description, its answer to a query), they take the
// table's place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rug {

enum class TerminalMode : std::uint8_t {
  RawInput,       // termios in raw mode: set and undone by the POSIX terminal's termios
  Attributes,     // colours and attributes set: by the pen the renderer writes
  CursorHidden,   // the cursor hidden at some time
  CursorShape,    // the cursor's shape changed
  SyncOutput,     // synchronized output used
  KeyboardFlags,  // keyboard-protocol flags pushed
  KeypadTransmit, // the keypad in transmit mode: the description's smkx and rmkx
  AltSendsEscape, // Alt sends ESC before the key, the user's setting saved and restored
};

// What sets a mode and what undoes it on one kind of terminal. A mode with two settings
// (the cursor's shape: the underline, the half block) has both; an empty setting is
// written by other means (termios, the renderer's pen).
struct ModeSequences {
  std::array<std::string_view, 2> set;
  std::string_view undo;
};

struct ModeEntry {
  TerminalMode mode;
  ModeSequences common;        // every other terminal
  ModeSequences linuxConsole;  // the Linux console's own
  bool setAgainAfterStop;      // false: the full redraw after a resume sets it again
};

inline constexpr std::array<ModeEntry, 8> kModeTable{{
    {TerminalMode::RawInput, {{"", ""}, ""}, {{"", ""}, ""}, false},
    {TerminalMode::Attributes, {{"", ""}, "\x1b[0m"}, {{"", ""}, "\x1b[0m"}, false},
    {TerminalMode::CursorHidden, {{"\x1b[?25l", ""}, "\x1b[?25h"}, {{"\x1b[?25l", ""}, "\x1b[?25h"},
     false},
    {TerminalMode::CursorShape, {{"\x1b[4 q", "\x1b[2 q"}, "\x1b[0 q"},
     {{"\x1b[?2c", "\x1b[?4c"}, "\x1b[?0c"}, false},
    {TerminalMode::SyncOutput, {{"\x1b[?2026h", ""}, "\x1b[?2026l"},
     {{"\x1b[?2026h", ""}, "\x1b[?2026l"}, false},
    {TerminalMode::KeyboardFlags, {{"\x1b[>1u", ""}, "\x1b[<u"}, {{"\x1b[>1u", ""}, "\x1b[<u"}, true},
    // Set and undone by the strings of the terminal's description only.
    {TerminalMode::KeypadTransmit, {{"", ""}, ""}, {{"", ""}, ""}, true},
    // xterm's metaSendsEscape, with XTSAVE before and XTRESTORE as its undo.
    {TerminalMode::AltSendsEscape, {{"\x1b[?1036s\x1b[?1036h", ""}, "\x1b[?1036r"},
     {{"", ""}, ""}, true},
}};

// The table's sequences of `mode` on the Linux console or on any other terminal.
const ModeSequences& modeSequences(TerminalMode mode, bool linuxConsole);

class ModeList {
 public:
  explicit ModeList(bool linuxConsole = false) : linuxConsole_(linuxConsole) {}

  // Records `mode` as set and appends its setting (`variant` 1: the second) to `out`;
  // true when the mode is new to the list.
  bool set(TerminalMode mode, std::string& out, int variant = 0);
  // Records `mode` as set, for a mode set by other means; false when it was recorded already.
  bool record(TerminalMode mode);
  bool has(TerminalMode mode) const;
  std::size_t count() const { return modes_.size(); }
  // The sequence that undoes `mode` on this terminal (the renderer also uses it to show
  // the cursor again, or to end a synchronized update).
  std::string_view undoOf(TerminalMode mode) const;
  // Every undo sequence, the newest mode first.
  std::string undoSequence() const;
  // The undo walk: newest first, each mode's undo sequence appended to `out`; a mode whose
  // undo is no sequence (the raw input's termios) is handed to `apart` in its place, with
  // the sequences of the newer modes already in `out`.
  void undo(std::string& out, const std::function<void(TerminalMode, std::string&)>& apart) const;
  // Every setting made again after a stop, the oldest mode first.
  std::string setSequence() const;
  // The terminal's own sequences for `mode` in the table's place: what sets it (the first
  // setting) and what undoes it; an empty one keeps the table's.
  void useOwn(TerminalMode mode, std::string set, std::string undo);

 private:
  std::string_view setOf(TerminalMode mode, int variant) const;

  bool linuxConsole_;
  std::vector<TerminalMode> modes_;  // in the order set
  std::array<std::string, kModeTable.size()> ownSet_;
  std::array<std::string, kModeTable.size()> ownUndo_;
};

}  // namespace rug
