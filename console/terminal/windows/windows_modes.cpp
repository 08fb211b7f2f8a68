#include "console/terminal/windows/windows_modes.hpp"

#include <algorithm>

#include "console/terminal/colour_map.hpp"

namespace rug {

namespace cm = console_mode;

std::uint32_t programInputMode(std::uint32_t found) {
  // Insert mode is the console's own line editor's: it has no effect here and is left alone.
  const std::uint32_t off = cm::kProcessedInput | cm::kLineInput | cm::kEchoInput |
                            cm::kMouseInput | cm::kQuickEditMode | cm::kVirtualTerminalInput;
  return (found & ~off) | cm::kWindowInput | cm::kExtendedFlags;
}

std::uint32_t programOutputMode(std::uint32_t found) {
  // Wrapping and line feeds are left as found: the renderer places the cursor itself.
  return found | cm::kProcessedOutput | cm::kVirtualTerminalProcessing;
}

std::array<std::uint32_t, 16> pcColourTable() {
  std::array<std::uint32_t, 16> table{};
  for (int c = 0; c < 16; ++c) {
    const std::uint32_t rgb = pcColourRgb(c);
    // 0xRRGGBB as the console's 0x00BBGGRR.
    table[static_cast<std::size_t>(c)] =
        ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  }
  return table;
}

std::uint32_t packCursor(std::uint32_t size, bool visible) {
  return (std::min<std::uint32_t>(size, 0xFF)) | (visible ? 0x100u : 0u);
}
std::uint32_t cursorSize(std::uint32_t packed) { return packed & 0xFF; }
bool cursorVisible(std::uint32_t packed) { return (packed & 0x100) != 0; }

bool ConsoleModeList::record(ConsoleSetting setting, std::uint32_t found) {
  if (has(setting)) return false;
  saved_.push_back({setting, found});
  return true;
}

bool ConsoleModeList::has(ConsoleSetting setting) const {
  return std::any_of(saved_.begin(), saved_.end(),
                     [setting](const SavedSetting& s) { return s.setting == setting; });
}

std::vector<SavedSetting> ConsoleModeList::undoOrder() const {
  return {saved_.rbegin(), saved_.rend()};
}

}  // namespace rug
