/*
 * Reads a binary PPM into memory and cuts it into character cells, so that pixels can be compared
 * by cell or by text row. readPpm gives the image, gridFor or gridFromCorners the place and size
 * of the cells in it, and the pixel functions take both. Pixels lie row after row, three bytes
 * each with no padding; x and y count from 0, text rows and columns from 1.
 */
#include "tests/e2e/ppm_image.hpp"

#include <algorithm>
#include <cctype>

namespace rug::e2e {

Rgb Image::at(int x, int y) const {
  // A grid may reach past the edge of the image: such pixels read as a default Rgb instead of
  // running off the buffer.
  if (x < 0 || y < 0 || x >= width || y >= height) return {};
  const std::size_t p = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)) *
                        3;
  return {rgb[p], rgb[p + 1], rgb[p + 2]};
}

std::optional<Image> readPpm(std::string_view bytes) {
  std::size_t pos = 0;
  const auto skipSpace = [&] {
    while (pos < bytes.size()) {
      // The comment is skipped up to its line feed, which the next turn takes as white space.
      if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(bytes[pos])) != 0) {
        ++pos;
      } else {
        break;
      }
    }
  };
  const auto number = [&]() -> int {
    skipSpace();
    int value = 0;
    bool any = false;
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9') {
      value = value * 10 + (bytes[pos] - '0');
      any = true;
      ++pos;
    }
    // A missing number becomes -1, which the header checks below refuse.
    return any ? value : -1;
  };
  if (bytes.substr(0, 2) != "P6") return std::nullopt;
  pos = 2;
  Image image;
  image.width = number();
  image.height = number();
  const int maxValue = number();
  if (image.width <= 0 || image.height <= 0 || maxValue != 255) return std::nullopt;
  // Skipping all white space here would eat pixels, since a colour byte may well be 0x20 or 0x0A.
  ++pos;  // the one blank after the header
  const std::size_t size =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
  // A truncated image is refused; bytes after the pixels are ignored.
  if (bytes.size() < pos + size) return std::nullopt;
  image.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return image;
}

CellGrid gridFor(const Image& image, int rows, int cols) {
  // The division drops the remainder: 1283 pixels over 80 columns give cells 16 wide, and the last
  // 3 pixels belong to no cell.
  return {0, 0, image.width / cols, image.height / rows};
}

// The box around all differing pixels is taken as the whole text area, so the two images must
// differ right out to its edges. With differences from x = 5 to 644 and 80 columns, left is 5 and
// a cell is 640 / 80 = 8 wide.
std::optional<CellGrid> gridFromCorners(const Image& blank, const Image& corners, int rows,
                                        int cols) {
  if (blank.width != corners.width || blank.height != corners.height) return std::nullopt;
  int left = corners.width;
  int right = -1;
  int top = corners.height;
  int bottom = -1;
  for (int y = 0; y < corners.height; ++y) {
    for (int x = 0; x < corners.width; ++x) {
      if (corners.at(x, y) == blank.at(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  // No pixel differed, so there is nothing to measure.
  if (right < 0) return std::nullopt;
  return CellGrid{left, top, (right - left + 1) / cols, (bottom - top + 1) / rows};
}

std::string cellPixels(const Image& image, const CellGrid& grid, int row, int col) {
  std::string pixels;
  // With top 4 and cells 16 high, row 2 covers y from 20 to 35.
  for (int y = grid.top + (row - 1) * grid.cellHeight; y < grid.top + row * grid.cellHeight; ++y) {
    for (int x = grid.left + (col - 1) * grid.cellWidth; x < grid.left + col * grid.cellWidth;
         ++x) {
      const Rgb p = image.at(x, y);
      pixels += static_cast<char>(p.r);
      pixels += static_cast<char>(p.g);
      pixels += static_cast<char>(p.b);
    }
  }
  return pixels;
}

Rgb brightestPixel(const Image& image, const CellGrid& grid, int row, int col) {
  Rgb best;
  // Below the sum of black, so that even an all-black cell sets best. Among equal sums the first
  // pixel found stays.
  int bestSum = -1;
  for (int y = grid.top + (row - 1) * grid.cellHeight; y < grid.top + row * grid.cellHeight; ++y) {
    for (int x = grid.left + (col - 1) * grid.cellWidth; x < grid.left + col * grid.cellWidth;
         ++x) {
      const Rgb p = image.at(x, y);
      if (p.r + p.g + p.b > bestSum) {
        bestSum = p.r + p.g + p.b;
        best = p;
      }
    }
  }
  return best;
}

// Takes the full width of the image, margins beside the grid included. A row that runs past the
// bottom gives an empty string, not a part of it.
std::string rowPixels(const Image& image, const CellGrid& grid, int row) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  const std::size_t first =
      static_cast<std::size_t>(grid.top + (row - 1) * grid.cellHeight) * stride;
  const std::size_t count = static_cast<std::size_t>(grid.cellHeight) * stride;
  if (first + count > image.rgb.size()) return {};
  return std::string(image.rgb.begin() + static_cast<std::ptrdiff_t>(first),
                     image.rgb.begin() + static_cast<std::ptrdiff_t>(first + count));
}

}  // namespace rug::e2e
