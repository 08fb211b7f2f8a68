// The 25x80 text screen as the program sees it: cells, colours, the cursor and the
// scrolling text window of rows 1-24. Pure: the renderer shows it on a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rug {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kWindowBottom = 24;  // last row of the text window

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Hidden, Underline, HalfBlock };

struct ScreenModel {
  std::array<Cell, kRows * kCols> cells{};
  int row = 1;  // 1-25
  int col = 1;  // 1-81; 81: the last character went into column 80
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  CursorShape cursor = CursorShape::Hidden;
  bool softKeyLine = false;  // row 25 shows the function-key labels
  // Goes up with every change that can be seen (a cell, the cursor's place or shape),
  // so the renderer can tell at once that nothing needs to be sent.
  std::uint64_t revision = 0;
  // The revision of each row's last change of a cell, so the renderer can pass over the
  // rows that have not changed since it last looked.
  std::array<std::uint64_t, kRows> rowRevision{};
  // The last run of text written on each row, with the revision right after it: while the
  // revision stays, the run still stands there, so the same text written there again in
  // the same colours needs no look at the cells (the loops write the same lines over and
  // over).
  struct WrittenRun {
    std::uint64_t revision = 0;
    int col = 0;
    std::uint8_t fg = 0;
    std::uint8_t bg = 0;
    std::uint8_t length = 0;  // 0: none
    std::array<char, kCols> text{};
  };
  std::array<WrittenRun, kRows> written{};

  Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))]; }
  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
  }
};

// Each operation keeps the rules of the text screen: writing wraps after column 80,
// a line end on row 24 (or 25) scrolls rows 1-24 and never row 25.
void clearScreen(ScreenModel& s);
void setColour(ScreenModel& s, int colour);          // 0-15, else illegal function call
void moveCursor(ScreenModel& s, int row, int col);   // 1-25, 1-80, else illegal function call
void printText(ScreenModel& s, std::string_view text);
void endLine(ScreenModel& s);
void printLine(ScreenModel& s, std::string_view text);
void showCursor(ScreenModel& s, bool insertMode);
void hideCursor(ScreenModel& s);
void setSoftKeyLine(ScreenModel& s, bool on);        // draws or clears row 25

// The characters of one row (80 codes), for tests and tools.
std::string rowText(const ScreenModel& s, int row);
// The characters of one row without its trailing blanks.
std::string rowTrimmed(const ScreenModel& s, int row);

}  // namespace rug
