#include "console/terminal/terminal_modes.hpp"

#include <algorithm>

namespace rug {

std::string_view modeSetSequence(TerminalMode mode) {
  // The renderer's modes come back with the full redraw that follows every resume.
  return mode == TerminalMode::KeyboardFlags ? "\x1b[>1u" : "";
}

std::string_view modeUndoSequence(TerminalMode mode, bool linuxConsole) {
  switch (mode) {
    case TerminalMode::RawInput: return "";
    case TerminalMode::Attributes: return "\x1b[0m";
    case TerminalMode::CursorHidden: return "\x1b[?25h";
    case TerminalMode::CursorShape: return linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
    case TerminalMode::SyncOutput: return "\x1b[?2026l";
    case TerminalMode::KeyboardFlags: return "\x1b[<u";
  }
  return "";
}

bool ModeList::record(TerminalMode mode) {
  if (has(mode)) return false;
  modes_.push_back(mode);
  return true;
}

bool ModeList::has(TerminalMode mode) const {
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

std::string ModeList::undoSequence() const {
  std::string out;
  for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
    out += modeUndoSequence(*it, linuxConsole_);
  }
  return out;
}

std::string ModeList::setSequence() const {
  std::string out;
  for (const TerminalMode mode : modes_) out += modeSetSequence(mode);
  return out;
}

}  // namespace rug
