/*
 * Writes text and colours into the cell grid and counts what visibly changes. A write that alters
 * cells raises the revision and stamps the row, while a visible cursor's move or a new shape
 * raises the revision alone. printText wraps through endLine, which scrolls at the bottom, and
 * remembers each row's last run to skip repeated output.
 */
#include "core/screen_model.hpp"

#include <algorithm>
#include <cstring>

#include "core/program_stop.hpp"

namespace rug {

namespace {

// Counting up first makes the row's stamp the newest revision; runs remembered earlier, on
// whatever row, then stop matching.
void markRowChanged(ScreenModel& s, int r) {
  ++s.revision;
  s.rowRevision[static_cast<std::size_t>(r - 1)] = s.revision;
}

void putCell(ScreenModel& s, int r, int c, std::uint8_t code) {
  Cell& cell = s.at(r, c);
  const Cell next{code, s.fg, s.bg};
  if (cell != next) {
    cell = next;
    markRowChanged(s, r);
  }
}

void blankRow(ScreenModel& s, int r) {
  for (int c = 1; c <= kCols; ++c) putCell(s, r, c, ' ');
}

void scrollWindow(ScreenModel& s) {
  // Top to bottom, so each row is copied up before it is overwritten; row 24 is then blanked in
  // the current colours.
  for (int r = 1; r < kWindowBottom; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      Cell& to = s.at(r, c);
      const Cell& from = s.at(r + 1, c);
      if (to != from) {
        to = from;
        markRowChanged(s, r);
      }
    }
  }
  blankRow(s, kWindowBottom);
}

void drawSoftKeyLine(ScreenModel& s) {
  blankRow(s, kRows);
  for (int k = 1; k <= 10; ++k) {
    // Labels stand 8 columns apart: key 1 at column 1, key 10 at columns 73 and 74.
    const int c = 8 * k - 7;
    if (k < 10) {
      putCell(s, kRows, c, static_cast<std::uint8_t>('0' + k));
    } else {
      putCell(s, kRows, c, '1');
      putCell(s, kRows, c + 1, '0');
    }
  }
}

void placeCursor(ScreenModel& s, int r, int c) {
  if (s.row != r || s.col != c) {
    s.row = r;
    s.col = c;
    // A hidden cursor's move changes nothing visible, and leaving the revision alone keeps
    // remembered runs valid for printText.
    if (s.cursor != CursorShape::Hidden) ++s.revision;
  }
}

}  // namespace

void clearScreen(ScreenModel& s) {
  for (int r = 1; r <= kRows; ++r) blankRow(s, r);
  if (s.softKeyLine) drawSoftKeyLine(s);
  hideCursor(s);
  placeCursor(s, 1, 1);
}

void setColour(ScreenModel& s, int colour) {
  if (colour < 0 || colour > 15) raiseError(kIllegalFunctionCall, kAddrSetColour);
  s.fg = static_cast<std::uint8_t>(colour);
}

void moveCursor(ScreenModel& s, int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    raiseError(kIllegalFunctionCall, kAddrMoveCursor);
  }
  placeCursor(s, row, col);
}

void endLine(ScreenModel& s) {
  int r = s.row;
  // From row 25 too the cursor lands on row 24, after the window scrolls.
  if (r >= kWindowBottom) {
    scrollWindow(s);
    r = kWindowBottom;
  } else {
    ++r;
  }
  placeCursor(s, r, 1);
}

void printText(ScreenModel& s, std::string_view text) {
  // Row by row: the loops redraw the same text over itself many times a second, so the
  // common case is a run of cells that already hold what is written.
  std::size_t i = 0;
  while (i < text.size()) {
    // The wrap waits for more text: 80 characters from column 1 leave the cursor at 81, so
    // printLine then advances one row, not two.
    if (s.col > kCols) endLine(s);
    const std::size_t room = static_cast<std::size_t>(kCols - s.col + 1);
    const std::size_t n = std::min(room, text.size() - i);
    ScreenModel::WrittenRun& last = s.written[static_cast<std::size_t>(s.row - 1)];
    // n is at least 1 here, so an unused entry, with length 0, never matches.
    const bool standing = last.revision == s.revision && last.length == n &&
                          last.col == s.col && last.fg == s.fg && last.bg == s.bg &&
                          std::memcmp(last.text.data(), text.data() + i, n) == 0;
    if (!standing) {
      // The cells up to the first that differs are only read; from there on all are
      // written (an equal one stays what it was).
      Cell* cell = &s.at(s.row, s.col);
      const char* codes = text.data() + i;
      const Cell pen{0, s.fg, s.bg};
      std::size_t k = 0;
      while (k < n && cell[k].code == static_cast<std::uint8_t>(codes[k]) && cell[k].fg == pen.fg &&
             cell[k].bg == pen.bg) {
        ++k;
      }
      if (k < n) {
        for (; k < n; ++k) cell[k] = Cell{static_cast<std::uint8_t>(codes[k]), pen.fg, pen.bg};
        markRowChanged(s, s.row);
      }
      // Taken after the row is marked but before the cursor moves, so a visible cursor's move
      // makes this run stale.
      last.revision = s.revision;
      last.col = s.col;
      last.fg = s.fg;
      last.bg = s.bg;
      last.length = static_cast<std::uint8_t>(n);
      std::memcpy(last.text.data(), text.data() + i, n);
    }
    i += n;
    placeCursor(s, s.row, s.col + static_cast<int>(n));
  }
}

void printLine(ScreenModel& s, std::string_view text) {
  printText(s, text);
  endLine(s);
}

void showCursor(ScreenModel& s, bool insertMode) {
  const CursorShape shape = insertMode ? CursorShape::HalfBlock : CursorShape::Underline;
  if (s.cursor != shape) {
    s.cursor = shape;
    ++s.revision;
  }
}

void hideCursor(ScreenModel& s) {
  if (s.cursor != CursorShape::Hidden) {
    s.cursor = CursorShape::Hidden;
    ++s.revision;
  }
}

void setSoftKeyLine(ScreenModel& s, bool on) {
  s.softKeyLine = on;
  if (on) {
    drawSoftKeyLine(s);
  } else {
    blankRow(s, kRows);
  }
}

std::string rowText(const ScreenModel& s, int row) {
  std::string out(kCols, ' ');
  for (int c = 1; c <= kCols; ++c) out[static_cast<std::size_t>(c - 1)] = static_cast<char>(s.at(row, c).code);
  return out;
}

std::string rowTrimmed(const ScreenModel& s, int row) {
  std::string out = rowText(s, row);
  // On a blank row the search gives npos, and adding 1 wraps to 0, so everything is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

}  // namespace rug
