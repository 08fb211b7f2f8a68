// The modes the program changes on the terminal, each recorded with what undoes it at the
// moment it is set. Every way out (the normal end, a stop, a signal, a crash) undoes this
// one list, newest first; the signal handlers' ready-made reset string is built from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rug {

enum class TerminalMode : std::uint8_t {
  RawInput,       // termios in raw mode (kept by the POSIX terminal, no sequence)
  Attributes,     // colours and attributes set
  CursorHidden,   // the cursor hidden at some time
  CursorShape,    // the cursor's shape changed
  SyncOutput,     // synchronized output used
  KeyboardFlags,  // keyboard-protocol flags pushed
};

// The sequence that sets a mode again after a stop (empty where the next full redraw does
// it), and the one that undoes it.
std::string_view modeSetSequence(TerminalMode mode);
std::string_view modeUndoSequence(TerminalMode mode, bool linuxConsole);

class ModeList {
 public:
  explicit ModeList(bool linuxConsole = false) : linuxConsole_(linuxConsole) {}

  // Records `mode` as set; false when it was recorded already.
  bool record(TerminalMode mode);
  bool has(TerminalMode mode) const;
  // Every undo sequence, the newest mode first.
  std::string undoSequence() const;
  // Every set sequence, the oldest mode first: what takes the terminal again after a stop.
  std::string setSequence() const;

 private:
  bool linuxConsole_;
  std::vector<TerminalMode> modes_;  // in the order set
};

}  // namespace rug
