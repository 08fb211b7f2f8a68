/*
 * Keeps the modes in the order they were first recorded and builds from it the undo string, walked
 * backwards, and the set-again string, walked forwards. Each sequence is the list's own string
 * where useOwn stored one, else the table's for this kind of terminal. useOwn records nothing, so
 * a mode joins either walk only through set or record.
 */
#include "console/terminal/terminal_modes.hpp"

#include <algorithm>

namespace rug {

namespace {

const ModeEntry& entryOf(TerminalMode mode) {
  return kModeTable[static_cast<std::size_t>(mode)];
}

// Checked at compile time because entryOf indexes by the mode's value: an entry out of place would
// hand out another mode's sequences.
constexpr bool tableInModeOrder() {
  for (std::size_t i = 0; i < kModeTable.size(); ++i) {
    if (static_cast<std::size_t>(kModeTable[i].mode) != i) return false;
  }
  return true;
}
static_assert(tableInModeOrder(), "the mode table lists the modes in their order");

}  // namespace

const ModeSequences& modeSequences(TerminalMode mode, bool linuxConsole) {
  const ModeEntry& entry = entryOf(mode);
  return linuxConsole ? entry.linuxConsole : entry.common;
}

bool ModeList::set(TerminalMode mode, std::string& out, int variant) {
  const bool added = record(mode);
  // Written even for a mode already recorded, so a second call can switch the variant while the
  // undo still happens once.
  out += setOf(mode, variant);
  return added;
}

std::string_view ModeList::setOf(TerminalMode mode, int variant) const {
  const std::string& own = ownSet_[static_cast<std::size_t>(mode)];
  // An own string replaces only the first setting; variant 1 still comes from the table.
  if (variant != 1 && !own.empty()) return own;
  return modeSequences(mode, linuxConsole_).set[variant == 1 ? 1 : 0];
}

void ModeList::useOwn(TerminalMode mode, std::string set, std::string undo) {
  const auto at = static_cast<std::size_t>(mode);
  if (!set.empty()) ownSet_[at] = std::move(set);
  if (!undo.empty()) ownUndo_[at] = std::move(undo);
}

bool ModeList::record(TerminalMode mode) {
  if (has(mode)) return false;
  modes_.push_back(mode);
  return true;
}

bool ModeList::has(TerminalMode mode) const {
  return std::find(modes_.begin(), modes_.end(), mode) != modes_.end();
}

std::string_view ModeList::undoOf(TerminalMode mode) const {
  const std::string& own = ownUndo_[static_cast<std::size_t>(mode)];
  return own.empty() ? modeSequences(mode, linuxConsole_).undo : std::string_view(own);
}

std::string ModeList::undoSequence() const {
  std::string out;
  undo(out, [](TerminalMode, std::string&) {});
  return out;
}

void ModeList::undo(std::string& out,
                    const std::function<void(TerminalMode, std::string&)>& apart) const {
  for (auto it = modes_.rbegin(); it != modes_.rend(); ++it) {
    const std::string_view sequence = undoOf(*it);
    if (sequence.empty()) {
      apart(*it, out);
    } else {
      out += sequence;
    }
  }
}

std::string ModeList::setSequence() const {
  std::string out;
  for (const TerminalMode mode : modes_) {
    // The list does not remember variants, so the first setting is used.
    if (entryOf(mode).setAgainAfterStop) out += setOf(mode, 0);
  }
  return out;
}

}  // namespace rug
