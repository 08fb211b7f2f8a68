// The settings the program changes on the Windows console, and what it sets them to: the
// input and output modes, the output code page, the cursor and the colour table. Each is recorded with the
// value it had the moment it is first changed; every way out hands them back, newest first.
// Pure, so that it builds and is tested on every system.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rug {

// The console's mode bits, as documented for its input and its output.
namespace console_mode {
inline constexpr std::uint32_t kProcessedInput = 0x0001;  // Ctrl+C as a signal
inline constexpr std::uint32_t kLineInput = 0x0002;
inline constexpr std::uint32_t kEchoInput = 0x0004;
inline constexpr std::uint32_t kWindowInput = 0x0008;  // size changes as records
inline constexpr std::uint32_t kMouseInput = 0x0010;
inline constexpr std::uint32_t kInsertMode = 0x0020;
inline constexpr std::uint32_t kQuickEditMode = 0x0040;
inline constexpr std::uint32_t kExtendedFlags = 0x0080;  // needed to change quick edit
inline constexpr std::uint32_t kVirtualTerminalInput = 0x0200;

inline constexpr std::uint32_t kProcessedOutput = 0x0001;
inline constexpr std::uint32_t kWrapAtEolOutput = 0x0002;
inline constexpr std::uint32_t kVirtualTerminalProcessing = 0x0004;
inline constexpr std::uint32_t kDisableNewlineAutoReturn = 0x0008;

inline constexpr std::uint32_t kUtf8CodePage = 65001;
}  // namespace console_mode

// The console's colour table holding the PC colours, colour number by colour number (the
// console numbers its colours as the PC does: 1 blue, 2 green, 4 red, 8 bright).
std::array<std::uint32_t, 16> pcColourTable();

// The input mode while the program runs: every key as a record the moment it is typed,
// Ctrl+C among them, nothing echoed, size changes reported, no mouse and no selection by
// the mouse (which would hold the output), and key records rather than terminal sequences.
std::uint32_t programInputMode(std::uint32_t found);
// The output mode: the terminal sequences processed, line ends as the renderer sends them.
std::uint32_t programOutputMode(std::uint32_t found);

enum class ConsoleSetting : std::uint8_t {
  InputMode,
  OutputMode,
  OutputCodePage,
  Cursor,   // the cursor's size (1-100) and whether it shows: packCursor below
  Colours,  // the sixteen-colour table, kept beside the list (the value is unused)
};

struct SavedSetting {
  ConsoleSetting setting;
  std::uint32_t value;  // as found
  friend bool operator==(const SavedSetting&, const SavedSetting&) = default;
};

// The cursor as one value: the size in the low byte, the visibility above it.
std::uint32_t packCursor(std::uint32_t size, bool visible);
std::uint32_t cursorSize(std::uint32_t packed);
bool cursorVisible(std::uint32_t packed);

class ConsoleModeList {
 public:
  // Records `setting` with the value it had before the program changed it; false (and the
  // first value kept) when it was recorded already.
  bool record(ConsoleSetting setting, std::uint32_t found);
  bool has(ConsoleSetting setting) const;
  // What to set back, the newest change first.
  std::vector<SavedSetting> undoOrder() const;

 private:
  std::vector<SavedSetting> saved_;  // in the order changed
};

}  // namespace rug
