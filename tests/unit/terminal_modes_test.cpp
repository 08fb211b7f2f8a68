// The list of terminal modes: each recorded once, undone newest first, set again oldest first.
#include "console/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rug {
namespace {

TEST(ModeList, UndoesNewestFirstOnceEachAndSetsAgainOnlyWhatARedrawDoesNot) {
  ModeList modes;
  EXPECT_EQ(modes.undoSequence(), "");
  EXPECT_TRUE(modes.record(TerminalMode::RawInput));
  EXPECT_TRUE(modes.record(TerminalMode::Attributes));
  EXPECT_TRUE(modes.record(TerminalMode::CursorHidden));
  EXPECT_TRUE(modes.record(TerminalMode::KeyboardFlags));
  EXPECT_FALSE(modes.record(TerminalMode::Attributes));
  EXPECT_TRUE(modes.record(TerminalMode::CursorShape));
  EXPECT_EQ(modes.undoSequence(), "\x1b[0 q\x1b[<u\x1b[?25h\x1b[0m");
  EXPECT_EQ(modes.setSequence(), "\x1b[>1u");
  EXPECT_TRUE(modes.has(TerminalMode::RawInput));
  EXPECT_FALSE(modes.has(TerminalMode::SyncOutput));

  ModeList linux(true);
  linux.record(TerminalMode::CursorShape);
  EXPECT_EQ(linux.undoSequence(), "\x1b[?0c");
}

TEST(ModeList, SettingWritesTheTerminalsOwnSequenceAndTheUndoWalkKeepsRawInputInItsPlace) {
  ModeList linux(true);
  std::string out;
  EXPECT_TRUE(linux.set(TerminalMode::CursorShape, out, 1));
  EXPECT_FALSE(linux.set(TerminalMode::CursorShape, out));
  EXPECT_EQ(out, "\x1b[?4c\x1b[?2c");

  ModeList modes;
  modes.record(TerminalMode::Attributes);
  modes.record(TerminalMode::RawInput);
  out.clear();
  EXPECT_TRUE(modes.set(TerminalMode::CursorHidden, out));
  EXPECT_EQ(out, "\x1b[?25l");
  std::string walk = "drawing;";
  std::string seenApart;
  modes.undo(walk, [&seenApart](TerminalMode mode, std::string& newer) {
    EXPECT_EQ(mode, TerminalMode::RawInput);
    seenApart = newer;
    newer += "termios;";
  });
  EXPECT_EQ(seenApart, "drawing;\x1b[?25h");
  EXPECT_EQ(walk, "drawing;\x1b[?25htermios;\x1b[0m");
}

}  // namespace
}  // namespace rug
