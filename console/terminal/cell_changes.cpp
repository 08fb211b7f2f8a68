/*
 * Compares the model's cells with a stored copy of those taken last, reports the differences as
 * runs and brings the copy up to date on the way. Row revisions newer than the last take pick the
 * rows to compare. Until the copy is known, rows are copied and reported whole.
 */
#include "console/terminal/cell_changes.hpp"

#include <algorithm>

namespace rug {

void CellFront::takeChanges(const ScreenModel& model, int rows, int gap,
                            std::vector<CellRun>& out) {
  rows = std::clamp(rows, 0, kRows);
  gap = std::max(gap, 1);
  for (int r = 1; r <= rows; ++r) {
    const auto base = static_cast<std::size_t>((r - 1) * kCols);
    if (!known_) {
      std::copy_n(model.cells.begin() + static_cast<std::ptrdiff_t>(base), kCols,
                  front_.begin() + static_cast<std::ptrdiff_t>(base));
      out.push_back({r, 1, kCols});
      continue;
    }
    if (model.rowRevision[static_cast<std::size_t>(r - 1)] <= seen_) continue;
    int start = 0;  // the open run's first column, 0 when none
    int last = 0;   // its last changed column
    for (int c = 1; c <= kCols; ++c) {
      const std::size_t i = base + static_cast<std::size_t>(c - 1);
      if (model.cells[i] == front_[i]) continue;
      front_[i] = model.cells[i];
      // With a gap of 3, changes at columns 5 and 8 join as one run of length 4; at 5 and 9 they
      // are two.
      if (start != 0 && c - last - 1 >= gap) {
        out.push_back({r, start, last - start + 1});
        start = 0;
      }
      if (start == 0) start = c;
      last = c;
    }
    if (start != 0) out.push_back({r, start, last - start + 1});
  }
  seen_ = model.revision;
  known_ = true;
}

}  // namespace rug
