// The mode table against a terminal emulator: every setting of every mode, followed by its
// undo, leaves the terminal as it was, on the Linux console's sequences and the others.
#include <gtest/gtest.h>

#include <string>

#include "console/terminal/terminal_modes.hpp"
#include "tests/e2e/emulated_screen.hpp"

namespace rug {
namespace {

// What a mode can change that the emulator shows: the cursor's visibility and shape, and
// the colours and weight a letter written afterwards takes.
struct Shown {
  e2e::CursorState cursor;
  e2e::Cell letter;
};

Shown shownAfter(const std::string& bytes) {
  e2e::EmulatedScreen emu(4, 10);
  emu.feed(bytes);
  emu.feed("\x1b[HX\x1b[H");
  return {emu.cursor(), emu.cell(1, 1)};
}

void expectSame(const Shown& have, const Shown& want, const std::string& what) {
  EXPECT_EQ(have.cursor.visible, want.cursor.visible) << what;
  EXPECT_EQ(have.cursor.shape, want.cursor.shape) << what;
  EXPECT_EQ(have.cursor.blink, want.cursor.blink) << what;
  EXPECT_EQ(have.letter.fg, want.letter.fg) << what;
  EXPECT_EQ(have.letter.bg, want.letter.bg) << what;
  EXPECT_EQ(have.letter.bold, want.letter.bold) << what;
}

TEST(ModeTableOnAnEmulator, EverySettingUndoneGivesBackTheStart) {
  const Shown start = shownAfter("");
  // The attributes are set by the renderer's pen: a bright colour on another background.
  const std::string pen = "\x1b[1;31;44m";
  for (const ModeEntry& entry : kModeTable) {
    for (const bool linuxConsole : {false, true}) {
      const ModeSequences& sequences = linuxConsole ? entry.linuxConsole : entry.common;
      for (std::string_view set : sequences.set) {
        if (entry.mode == TerminalMode::Attributes) set = pen;
        if (set.empty()) continue;
        const std::string what = ::testing::PrintToString(std::string(set)) +
                                 (linuxConsole ? " on the Linux console" : "");
        expectSame(shownAfter(std::string(set) + std::string(sequences.undo)), start, what);
      }
    }
  }
}

// The check above could pass by sequences the emulator ignores: the ones it knows change
// what it shows.
TEST(ModeTableOnAnEmulator, TheSettingsTheEmulatorKnowsShow) {
  const Shown start = shownAfter("");
  const ModeSequences& hidden = modeSequences(TerminalMode::CursorHidden, false);
  EXPECT_NE(shownAfter(std::string(hidden.set[0])).cursor.visible, start.cursor.visible);
  const ModeSequences& shape = modeSequences(TerminalMode::CursorShape, false);
  EXPECT_NE(shownAfter(std::string(shape.set[0])).cursor.shape, start.cursor.shape);
  EXPECT_NE(shownAfter(std::string(shape.set[1])).cursor.shape,
            shownAfter(std::string(shape.set[0])).cursor.shape);
  EXPECT_NE(shownAfter("\x1b[1;31;44m").letter.bg, start.letter.bg);
}

}  // namespace
}  // namespace rug
