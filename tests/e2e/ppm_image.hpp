// Screenshots of a terminal's window as read from a PPM file, and the cells of its screen laid
// over them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/emulated_screen.hpp"

namespace rug::e2e {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
  Rgb at(int x, int y) const;
};
std::optional<Image> readPpm(std::string_view bytes);

// The screen's cells laid over a picture of the terminal's window: the first cell's top left
// pixel and the size of a cell.
struct CellGrid {
  int left = 0;
  int top = 0;
  int cellWidth = 0;
  int cellHeight = 0;
};
// The first cell at the top left corner (no border or padding).
CellGrid gridFor(const Image& image, int rows = 25, int cols = 80);
// The cells from the smallest box that holds every pixel that differs between a picture of the
// empty screen and one with its first and its last cell lit (in reverse video); nothing when
// none differs. Whatever else the window shows (a tool bar, a scroll bar) is the same in both.
std::optional<CellGrid> gridFromCorners(const Image& blank, const Image& corners, int rows = 25,
                                        int cols = 80);
// The pixels of one cell, for telling a cursor's shape.
std::string cellPixels(const Image& image, const CellGrid& grid, int row, int col);
// The most intense pixel of a cell: a glyph's fully covered pixels show its colour exactly.
Rgb brightestPixel(const Image& image, const CellGrid& grid, int row, int col);
// The pixels of one row of cells, for telling whether that row has changed.
std::string rowPixels(const Image& image, const CellGrid& grid, int row);

}  // namespace rug::e2e
