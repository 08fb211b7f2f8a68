// The Windows console's settings: the modes the program sets, and their hand-back order.
#include "console/terminal/windows/windows_modes.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace rug {
namespace {

namespace cm = console_mode;

// The input mode a fresh console has: processed, line, echo, mouse, insert, quick edit and
// extended flags.
constexpr std::uint32_t kFreshInput = 0x00F7;
// The output mode a fresh console has: processed output and wrapping.
constexpr std::uint32_t kFreshOutput = cm::kProcessedOutput | cm::kWrapAtEolOutput;

TEST(WindowsModes, ProgramModes) {
  struct Case {
    std::uint32_t found;
    std::uint32_t input;
  };
  const Case inputs[] = {
      // Fresh: no processing, line, echo, mouse or quick edit; window input; insert kept.
      {kFreshInput, cm::kWindowInput | cm::kInsertMode | cm::kExtendedFlags},
      // A console left with terminal-sequence input on: off, so keys come as records.
      {cm::kVirtualTerminalInput | cm::kProcessedInput, cm::kWindowInput | cm::kExtendedFlags},
      {0, cm::kWindowInput | cm::kExtendedFlags},
  };
  for (const Case& c : inputs) {
    EXPECT_EQ(programInputMode(c.found), c.input) << std::hex << c.found;
    EXPECT_EQ(programInputMode(c.input), c.input) << "setting it twice changes nothing";
  }
  EXPECT_EQ(programOutputMode(kFreshOutput), kFreshOutput | cm::kVirtualTerminalProcessing);
  EXPECT_EQ(programOutputMode(0), cm::kProcessedOutput | cm::kVirtualTerminalProcessing);
  EXPECT_EQ(programOutputMode(kFreshOutput | cm::kDisableNewlineAutoReturn),
            kFreshOutput | cm::kDisableNewlineAutoReturn | cm::kVirtualTerminalProcessing);
}

TEST(WindowsModes, HandBackNewestFirstWithTheFirstValueFound) {
  ConsoleModeList list;
  EXPECT_TRUE(list.undoOrder().empty());
  EXPECT_TRUE(list.record(ConsoleSetting::OutputCodePage, 850));
  EXPECT_TRUE(list.record(ConsoleSetting::InputMode, kFreshInput));
  EXPECT_TRUE(list.record(ConsoleSetting::OutputMode, kFreshOutput));
  // Changed again later: the value to hand back stays the one found before the first change.
  EXPECT_FALSE(list.record(ConsoleSetting::InputMode, programInputMode(kFreshInput)));
  EXPECT_TRUE(list.record(ConsoleSetting::Cursor, packCursor(25, true)));
  EXPECT_TRUE(list.has(ConsoleSetting::InputMode));
  const std::vector<SavedSetting> want = {
      {ConsoleSetting::Cursor, packCursor(25, true)},
      {ConsoleSetting::OutputMode, kFreshOutput},
      {ConsoleSetting::InputMode, kFreshInput},
      {ConsoleSetting::OutputCodePage, 850},
  };
  EXPECT_EQ(list.undoOrder(), want);
}

TEST(WindowsModes, CursorPacking) {
  for (const std::uint32_t size : {1u, 25u, 100u}) {
    for (const bool visible : {false, true}) {
      const std::uint32_t packed = packCursor(size, visible);
      EXPECT_EQ(cursorSize(packed), size);
      EXPECT_EQ(cursorVisible(packed), visible);
    }
  }
}

}  // namespace
}  // namespace rug
