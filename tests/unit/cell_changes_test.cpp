// What a cell-drawing port is told to draw: every row at first, then only the runs of cells
// that changed, joined across small gaps as the port asks.
#include <gtest/gtest.h>

#include <vector>

#include "console/terminal/cell_changes.hpp"
#include "core/screen_model.hpp"

namespace rug {
namespace {

std::vector<CellRun> take(CellFront& front, const ScreenModel& model, int gap, int rows = kRows) {
  std::vector<CellRun> runs;
  front.takeChanges(model, rows, gap, runs);
  return runs;
}

TEST(CellChanges, FirstTakeAndInvalidateGiveEveryRowWhole) {
  ScreenModel model;
  CellFront front;
  std::vector<CellRun> expected;
  for (int r = 1; r <= kRows; ++r) expected.push_back({r, 1, kCols});
  EXPECT_EQ(take(front, model, 1), expected);
  EXPECT_TRUE(take(front, model, 1).empty());
  front.invalidate();
  EXPECT_EQ(take(front, model, 1), expected);
  front.invalidate();
  expected.pop_back();
  EXPECT_EQ(take(front, model, 1, kRows - 1), expected);  // a console with 24 rows
}

TEST(CellChanges, OnlyTheCellsThatDifferJoinedAcrossGaps) {
  struct Case {
    int gap;
    std::vector<CellRun> runs;
  };
  const Case cases[] = {
      {1, {{2, 5, 3}, {2, 10, 2}, {2, 20, 1}}},
      {3, {{2, 5, 7}, {2, 20, 1}}},  // two unchanged cells between 7 and 10: joined
      {kCols, {{2, 5, 16}}},
  };
  for (const Case& c : cases) {
    ScreenModel model;
    CellFront front;
    take(front, model, c.gap);
    moveCursor(model, 2, 5);
    printText(model, "abc");
    moveCursor(model, 2, 10);
    printText(model, "de");
    moveCursor(model, 2, 20);
    setColour(model, 12);
    printText(model, " ");  // a blank in another colour is a change too
    EXPECT_EQ(take(front, model, c.gap), c.runs) << "gap " << c.gap;
  }
}

TEST(CellChanges, TheSameTextWrittenAgainIsNoChange) {
  ScreenModel model;
  CellFront front;
  moveCursor(model, 1, 1);
  printText(model, "12:00:01");
  take(front, model, 1);
  moveCursor(model, 1, 1);
  printText(model, "12:00:02");
  EXPECT_EQ(take(front, model, 1), (std::vector<CellRun>{{1, 8, 1}}));
  clearScreen(model);
  moveCursor(model, 1, 1);
  printText(model, "12:00:02");
  EXPECT_TRUE(take(front, model, 1).empty());
}

}  // namespace
}  // namespace rug
