// What a port that draws cells (the web page's rows, the Windows console's cells) has to
// draw again: the cells of the screen model that differ from the ones it drew last, as
// runs along each row. Pure: the port turns the runs into its own drawing calls.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/screen_model.hpp"

namespace rug {

// Cells `col` to `col + length - 1` of row `row` (both counted from 1) are to be drawn.
struct CellRun {
  int row = 0;
  int col = 0;
  int length = 0;
  friend bool operator==(const CellRun&, const CellRun&) = default;
};

class CellFront {
 public:
  // Appends to `out` the runs of rows 1 to `rows` whose cells differ from those taken
  // last, and takes the model's cells as drawn. Two runs of a row with fewer than `gap`
  // unchanged cells between them come as one (a port whose every call costs more than a
  // few cells asks for a larger gap; kCols gives each changed row as one run from its
  // first change to its last). Before the first call and after invalidate(), every row
  // comes whole. The model is the same one from call to call: its row revisions tell which
  // rows need a look.
  void takeChanges(const ScreenModel& model, int rows, int gap, std::vector<CellRun>& out);
  // What was drawn is unknown (a resize, a resume, the console cleared by someone else).
  void invalidate() { known_ = false; }
  bool known() const { return known_; }

 private:
  std::array<Cell, kRows * kCols> front_{};
  std::uint64_t seen_ = 0;  // the model's revision at the last take
  bool known_ = false;
};

}  // namespace rug
