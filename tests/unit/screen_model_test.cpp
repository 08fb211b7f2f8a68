// The text screen's rules: wrapping after column 80, scrolling rows 1-24 only, clearing,
// colours that apply only to what is written next, and the checked arguments.
#include <gtest/gtest.h>

#include <string>

#include "core/program_stop.hpp"
#include "core/screen_model.hpp"
#include "core/text.hpp"
#include "test_support.hpp"

namespace rug {
namespace {

// The letters run A to Z and start again, so a character that lands one column off shows up: index
// 79 is 'B' and index 80 is 'C'. There are no blanks, so trimming a row cannot shorten the text.
std::string filled(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('A' + static_cast<int>(i % 26));
  return s;
}

// Runs the action on a fresh model and gives the error code of the stop it raises, or -1 if it
// returns normally. A plain function pointer is enough because the lambdas passed here capture
// nothing.
int stopCodeOf(void (*action)(ScreenModel&)) {
  ScreenModel s;
  const auto stop = testing::stopOf([&] { action(s); });
  return stop ? stop->error : -1;
}

// The loops write the same lines over and over; a line written again after anything that
// changed the cells under it must land again, in its colour.
TEST(ScreenModel, TheSameTextWrittenAgainLandsAfterAnyChangeUnderIt) {
  struct Case {
    const char* what;
    void (*between)(ScreenModel&);
    std::string row3;  // afterwards
    int colour;        // of row 3, column 1
  };
  // The wrap puts "12" in columns 79 and 80 of row 2 and "345" exactly over "abc". The scroll
  // moves "abc" up to row 2 and leaves row 3 blank. The last case changes no cell, only the
  // colour, so comparing characters alone would wrongly skip the second write.
  const Case cases[] = {
      {"nothing", [](ScreenModel&) {}, "abc", 10},
      {"a clearing", [](ScreenModel& s) { clearScreen(s); }, "abc", 10},
      {"a write over it", [](ScreenModel& s) { moveCursor(s, 3, 2); printText(s, "Z"); },
       "abc", 10},
      {"a wrap from row 2",
       [](ScreenModel& s) { moveCursor(s, 2, 79); printText(s, "12345"); }, "abc", 10},
      {"a scroll", [](ScreenModel& s) { moveCursor(s, 24, 1); endLine(s); }, "abc", 10},
      {"another colour", [](ScreenModel& s) { setColour(s, 12); }, "abc", 12},
  };
  for (const Case& c : cases) {
    ScreenModel s;
    setColour(s, 10);
    moveCursor(s, 3, 1);
    printText(s, "abc");
    c.between(s);
    moveCursor(s, 3, 1);
    printText(s, "abc");
    EXPECT_EQ(rowTrimmed(s, 3).substr(0, 3), c.row3) << c.what;
    for (int col = 1; col <= 3; ++col) EXPECT_EQ(s.at(3, col).fg, c.colour) << c.what;
  }
}

// Column 81 is a waiting state: the wrap happens when the next character arrives. A line end in
// that state goes to row 4, not row 5.
TEST(ScreenModel, WritingWrapsAfterColumn80) {
  struct Case {
    std::size_t length;
    bool endLine;
    int row, col;       // cursor afterwards
    std::size_t onRow4; // characters that went on to row 4
  };
  const Case cases[] = {
      {80, true, 4, 1, 0},   // a full row and its line end leave no empty row
      {80, false, 3, 81, 0}, // the row is full; the cursor waits past column 80
      {85, false, 4, 6, 5},
      {85, true, 5, 1, 5},
  };
  for (const Case& c : cases) {
    ScreenModel s;
    clearScreen(s);
    moveCursor(s, 3, 1);
    const std::string text = filled(c.length);
    printText(s, text);
    if (c.endLine) endLine(s);
    EXPECT_EQ(s.row, c.row) << c.length;
    EXPECT_EQ(s.col, c.col) << c.length;
    EXPECT_EQ(rowText(s, 3), text.substr(0, 80));
    // For length 80 the position equals the size, which substr allows and answers with an empty
    // string. A case shorter than 80 would throw here.
    EXPECT_EQ(rowTrimmed(s, 4), text.substr(80));
    EXPECT_EQ(rowTrimmed(s, 4).size(), c.onRow4);
    EXPECT_EQ(rowTrimmed(s, 5), "");
  }
}

// Each row holds its own number, so the text shows which row moved where.
TEST(ScreenModel, LineEndOnRow24ScrollsTheWindowButNotRow25) {
  ScreenModel s;
  clearScreen(s);
  for (int r = 1; r <= kRows; ++r) {
    moveCursor(s, r, 1);
    printText(s, "row " + std::to_string(r));
  }
  setColour(s, 12);
  moveCursor(s, 24, 10);
  endLine(s);
  EXPECT_EQ(rowTrimmed(s, 1), "row 2");
  EXPECT_EQ(rowTrimmed(s, 23), "row 24");
  EXPECT_EQ(rowTrimmed(s, 24), "");
  EXPECT_EQ(s.at(24, 1).fg, 12);  // blanked in the current colours
  EXPECT_EQ(rowTrimmed(s, 25), "row 25");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 1);

  // From row 25 a line end scrolls the window too and lands on row 24.
  moveCursor(s, 25, 1);
  endLine(s);
  // Two scrolls have now dropped "row 1" and "row 2".
  EXPECT_EQ(rowTrimmed(s, 1), "row 3");
  EXPECT_EQ(rowTrimmed(s, 25), "row 25");
  EXPECT_EQ(s.row, 24);
}

TEST(ScreenModel, WritingFromRow24NeverReachesRow25) {
  ScreenModel s;
  clearScreen(s);
  moveCursor(s, 24, 75);
  printText(s, "0123456789");
  // Columns 75 to 80 take six characters. The wrap then scrolls them up to row 23, and the other
  // four start row 24, leaving the cursor in column 5. Index 74 is column 75.
  EXPECT_EQ(rowTrimmed(s, 23).substr(74), "012345");
  EXPECT_EQ(rowTrimmed(s, 24), "6789");
  EXPECT_EQ(rowTrimmed(s, 25), "");
  EXPECT_EQ(s.row, 24);
  EXPECT_EQ(s.col, 5);
}

// Row 25 is filled first because clearing, unlike scrolling, must blank it too.
TEST(ScreenModel, ClearingBlanksEverythingInTheCurrentColourAndHidesTheCursor) {
  ScreenModel s;
  moveCursor(s, 25, 1);
  printText(s, "bottom");
  showCursor(s, false);
  setColour(s, 14);
  clearScreen(s);
  for (int r = 1; r <= kRows; ++r) EXPECT_EQ(rowTrimmed(s, r), "") << r;
  EXPECT_EQ(s.at(25, 80), (Cell{' ', 14, 0}));
  EXPECT_EQ(s.row, 1);
  EXPECT_EQ(s.col, 1);
  EXPECT_EQ(s.cursor, CursorShape::Hidden);
}

TEST(ScreenModel, ColourAppliesOnlyToWhatIsWrittenAfterIt) {
  ScreenModel s;
  clearScreen(s);
  setColour(s, 2);
  printText(s, "ab");
  setColour(s, 12);
  printText(s, "cd");
  EXPECT_EQ(s.at(1, 1).fg, 2);
  EXPECT_EQ(s.at(1, 2).fg, 2);
  EXPECT_EQ(s.at(1, 3).fg, 12);
  EXPECT_EQ(s.at(1, 4).bg, 0);
}

TEST(ScreenModel, SoftKeyLineStaysThroughClearing) {
  ScreenModel s;
  clearScreen(s);
  setSoftKeyLine(s, true);
  clearScreen(s);
  const std::string row = rowText(s, 25);
  // Labels stand eight columns apart: key 1 at index 0, key 9 at index 64, and "10" at index 72.
  // The trimmed length of 74 shows that nothing follows it.
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(row[static_cast<std::size_t>(8 * k - 8)], '0' + k);
  EXPECT_EQ(row.substr(72, 2), "10");
  EXPECT_EQ(rowTrimmed(s, 25).size(), 74u);
  setSoftKeyLine(s, false);
  EXPECT_EQ(rowTrimmed(s, 25), "");
}

TEST(ScreenModel, RewritingTheSameCellsChangesNothingVisible) {
  ScreenModel s;
  clearScreen(s);
  printText(s, "stesso testo");
  // Taken before the cursor moves, so going back to column 1 must not count as a change either.
  const auto before = s.revision;
  moveCursor(s, 1, 1);
  printText(s, "stesso testo");
  EXPECT_EQ(s.revision, before);
}

// Both sides of the limits are tried; -1 means the call was accepted. Column 81 is refused as an
// argument even though the cursor can wait there after a full row.
TEST(ScreenModel, ArgumentsOutOfRangeAreIllegalFunctionCalls) {
  EXPECT_EQ(stopCodeOf([](ScreenModel& s) { moveCursor(s, 0, 1); }), kIllegalFunctionCall);
  EXPECT_EQ(stopCodeOf([](ScreenModel& s) { moveCursor(s, 26, 1); }), kIllegalFunctionCall);
  EXPECT_EQ(stopCodeOf([](ScreenModel& s) { moveCursor(s, 1, 81); }), kIllegalFunctionCall);
  EXPECT_EQ(stopCodeOf([](ScreenModel& s) { setColour(s, 16); }), kIllegalFunctionCall);
  EXPECT_EQ(stopCodeOf([](ScreenModel& s) { moveCursor(s, 25, 80); }), -1);
  EXPECT_EQ(stopCodeOf([](ScreenModel&) { (void)charFromCode(256); }), kIllegalFunctionCall);
  EXPECT_EQ(stopCodeOf([](ScreenModel&) { (void)charFromCode(255); }), -1);
}

TEST(Texts, UpperCaseTouchesOnlyAtoZAndEqualityIsExact) {
  EXPECT_EQ(upperCase("m"), "M");
  EXPECT_EQ(upperCase("r"), "R");
  // '{' comes right after 'z', so it catches a range one too wide, and the bytes above 0x7F must
  // pass through unchanged.
  EXPECT_EQ(upperCase("aZ\x85\xE8z{"), "AZ\x85\xE8Z{");
  EXPECT_NE(Text("m"), Text("M"));
  EXPECT_EQ(charFromCode(27), "\x1b");
}

}  // namespace
}  // namespace rug
