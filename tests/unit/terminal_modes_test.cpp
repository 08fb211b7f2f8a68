// The list of terminal modes: each recorded once, undone newest first, set again oldest first,
// each with the sequences its table entry gives for the terminal.
#include "console/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rug {
namespace {

using enum TerminalMode;

// A mode's sequences as the table has them, on the Linux console or on another terminal.
std::string undoOf(TerminalMode mode, bool linuxConsole = false) {
  return std::string(modeSequences(mode, linuxConsole).undo);
}
std::string setOf(TerminalMode mode, bool linuxConsole = false, int variant = 0) {
  return std::string(modeSequences(mode, linuxConsole).set[static_cast<std::size_t>(variant)]);
}

TEST(ModeList, UndoesNewestFirstOnceEachAndSetsAgainOnlyWhatARedrawDoesNot) {
  ModeList modes;
  EXPECT_EQ(modes.undoSequence(), "");
  EXPECT_TRUE(modes.record(RawInput));
  EXPECT_TRUE(modes.record(Attributes));
  EXPECT_TRUE(modes.record(CursorHidden));
  EXPECT_TRUE(modes.record(KeyboardFlags));
  EXPECT_FALSE(modes.record(Attributes));
  EXPECT_TRUE(modes.record(CursorShape));
  // Raw input is undone by termios, not by a sequence.
  EXPECT_EQ(modes.undoSequence(), undoOf(CursorShape) + undoOf(KeyboardFlags) +
                                      undoOf(CursorHidden) + undoOf(Attributes));
  // Of these only the keyboard flags are not set again by the redraw after a stop.
  EXPECT_EQ(modes.setSequence(), setOf(KeyboardFlags));
  EXPECT_TRUE(modes.has(RawInput));
  EXPECT_FALSE(modes.has(SyncOutput));

  ModeList linux(true);
  linux.record(CursorShape);
  EXPECT_EQ(linux.undoSequence(), undoOf(CursorShape, true));
  EXPECT_NE(undoOf(CursorShape, true), undoOf(CursorShape));  // the console's own
}

TEST(ModeList, SettingWritesTheTerminalsOwnSequenceAndTheUndoWalkKeepsRawInputInItsPlace) {
  ModeList linux(true);
  std::string out;
  EXPECT_TRUE(linux.set(CursorShape, out, 1));
  EXPECT_FALSE(linux.set(CursorShape, out));  // recorded once, yet the shape changes again
  EXPECT_EQ(out, setOf(CursorShape, true, 1) + setOf(CursorShape, true, 0));

  ModeList modes;
  modes.record(Attributes);
  modes.record(RawInput);
  out.clear();
  EXPECT_TRUE(modes.set(CursorHidden, out));
  EXPECT_EQ(out, setOf(CursorHidden));
  std::string walk = "drawing;";
  std::string seenApart;
  modes.undo(walk, [&seenApart](TerminalMode mode, std::string& newer) {
    EXPECT_EQ(mode, RawInput);
    seenApart = newer;
    newer += "termios;";
  });
  EXPECT_EQ(seenApart, "drawing;" + undoOf(CursorHidden));
  EXPECT_EQ(walk, "drawing;" + undoOf(CursorHidden) + "termios;" + undoOf(Attributes));
}

// Every mode that a sequence sets has one that undoes it, and the two differ.
TEST(ModeTable, EverySettingHasItsUndo) {
  for (const ModeEntry& entry : kModeTable) {
    for (const ModeSequences* sequences : {&entry.common, &entry.linuxConsole}) {
      if (sequences->set[0].empty()) continue;
      EXPECT_FALSE(sequences->undo.empty()) << static_cast<int>(entry.mode);
      for (const std::string_view set : sequences->set) {
        EXPECT_NE(set, sequences->undo) << static_cast<int>(entry.mode);
      }
    }
  }
}

}  // namespace
}  // namespace rug
