// The list of terminal modes: each recorded once, undone newest first, set again oldest first.
#include "console/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace rug
