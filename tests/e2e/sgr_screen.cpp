/*
 * Turns a terminal dump, text mixed with SGR escape sequences, into a grid of cells that each hold
 * a character and the pen it was written with. The parser walks the bytes once, keeping a pen that
 * colour sequences change and printed characters copy; the pen outlives line ends. Parameters are
 * split first and interpreted afterwards, so that the semicolon and colon forms of extended
 * colours end in the same handling. Rows and columns count from 0 while the grid is filled, but
 * from 1 when it is read.
 */
#include "tests/e2e/sgr_screen.hpp"

#include <algorithm>
#include <cstdlib>

namespace rug::e2e {

namespace {

// UTF-8: the length of the character that starts with `lead`.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  // A stray continuation byte or an invalid lead counts as one byte, so the parser still moves on.
  return 1;
}

struct SgrState {
  TextCell pen;

  void reset() { pen = TextCell{}; }

  void setPalette(int index) {
    pen.defaultFg = false;
    pen.palette = index;
    pen.fg = paletteRgb(index);
  }

  // "38;2;r;g;b", "38;5;n", or their colon forms ("38:2::r:g:b" too).
  void apply(const std::vector<std::vector<int>>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const std::vector<int>& p = params[i];
      const int code = p.empty() ? 0 : p[0];
      if (code == 38 || code == 48) {
        std::vector<int> colour;
        if (p.size() > 1) {
          colour.assign(p.begin() + 1, p.end());
          // 38:2::r:g:b yields 2, 0, r, g, b, where the 0 comes from the empty field; dropping it
          // leaves the same four entries as the semicolon form.
          if (colour.size() == 5 && colour[0] == 2) colour.erase(colour.begin() + 1);
        } else {
          // Mode 5 takes two parameters, the mode and an index; any other is read as the mode and
          // three channels.
          const std::size_t need =
              i + 1 < params.size() && !params[i + 1].empty() && params[i + 1][0] == 5 ? 2 : 4;
          for (std::size_t k = 1; k <= need && i + k < params.size(); ++k) {
            colour.push_back(params[i + k].empty() ? 0 : params[i + k][0]);
          }
          // Steps over the parameters just used; otherwise the last one of 38;5;1 would be read as
          // a code of its own and switch bold on.
          i += colour.size();
        }
        // Background colours are not recorded, but they had to be read so that their numbers are
        // skipped.
        if (code == 48) continue;
        if (colour.size() >= 2 && colour[0] == 5) {
          setPalette(colour[1]);
        } else if (colour.size() >= 4 && colour[0] == 2) {
          pen.defaultFg = false;
          pen.palette = -1;
          pen.fg = {colour[1], colour[2], colour[3]};
        }
      } else if (code == 0) {
        reset();
      } else if (code == 1) {
        pen.bold = true;
      } else if (code == 22) {
        pen.bold = false;
      } else if (code >= 30 && code <= 37) {
        setPalette(code - 30);
      } else if (code == 39) {
        pen.defaultFg = true;
        pen.palette = -1;
        pen.fg = {};
      } else if (code >= 90 && code <= 97) {
        // The bright colours follow the first eight: 94 gives 94 - 90 + 8 = 12.
        setPalette(code - 90 + 8);
      }
    }
  }
};

// Semicolons separate parameters and colons the parts of one: 38;5;9 becomes {38}, {5}, {9}, while
// 38:5:9 becomes {38, 5, 9}. A missing number reads as 0, so ESC [ m, with no parameters, resets
// the pen.
std::vector<std::vector<int>> parseParams(std::string_view text) {
  std::vector<std::vector<int>> params;
  std::vector<int> current{};
  std::string number;
  const auto endNumber = [&] {
    current.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
    number.clear();
  };
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      number += ch;
    } else if (ch == ':') {
      endNumber();
    } else if (ch == ';') {
      endNumber();
      params.push_back(current);
      current.clear();
    }
  }
  endNumber();
  params.push_back(current);
  return params;
}

}  // namespace

std::string TextScreen::rowText(int row) const {
  if (row < 1 || row > static_cast<int>(rows.size())) return {};
  std::string text;
  for (const TextCell& c : rows[static_cast<std::size_t>(row - 1)]) text += c.text;
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

const TextCell& TextScreen::cell(int row, int col) const {
  // A position outside the grid throws std::out_of_range, unlike in rowText, which returns an
  // empty text. Row or column 0 throws too, as -1 turns into a huge index in the cast.
  return rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
}

TextScreen parseSgrScreen(std::string_view dump, int rows, int cols) {
  TextScreen screen;
  screen.rows.assign(static_cast<std::size_t>(rows),
                     std::vector<TextCell>(static_cast<std::size_t>(cols)));
  SgrState state;
  int row = 0;
  int col = 0;
  std::size_t i = 0;
  while (i < dump.size() && row < rows) {
    // Unsigned, because where char is signed the bytes of UTF-8 characters would be negative and
    // be skipped as control characters below.
    const auto ch = static_cast<unsigned char>(dump[i]);
    if (ch == '\n') {
      ++row;
      col = 0;
      ++i;
    } else if (ch == 0x1B) {
      if (i + 1 < dump.size() && dump[i + 1] == '[') {
        std::size_t end = i + 2;
        // A sequence runs up to its final byte, 0x40 to 0x7E. Those not ending in m are skipped
        // whole, and one cut off by the end of the dump ends the loop.
        while (end < dump.size() && (static_cast<unsigned char>(dump[end]) < 0x40 ||
                                     static_cast<unsigned char>(dump[end]) > 0x7E)) {
          ++end;
        }
        if (end < dump.size() && dump[end] == 'm') {
          state.apply(parseParams(dump.substr(i + 2, end - i - 2)));
        }
        i = end + 1;
      } else if (i + 1 < dump.size() && dump[i + 1] == '#') {
        i += 3;  // a line attribute (xterm's prints start every row with ESC # 5)
      } else {
        i += 2;
      }
    } else if (ch < 0x20) {
      ++i;
    } else {
      // Cut to what is left, in case the dump ends inside a character.
      const std::size_t length = std::min(utf8Length(ch), dump.size() - i);
      // Characters beyond the last column are read but not stored, so they do not spill into the
      // next row.
      if (col < cols) {
        TextCell& cell = screen.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        cell = state.pen;
        cell.text = std::string(dump.substr(i, length));
      }
      ++col;
      i += length;
    }
  }
  return screen;
}

Rgb paletteRgb(int index) {
  static constexpr std::uint32_t kAnsi[16] = {
      0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
      0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  if (index < 0 || index > 255) return {};
  if (index < 16) return rgb(kAnsi[index]);
  if (index >= 232) {
    // The greys run in steps of 10, from 8 at index 232 to 238 at 255.
    const int v = 8 + 10 * (index - 232);
    return {v, v, v};
  }
  static constexpr int kLevels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  // The rest is a 6x6x6 cube with red changing slowest. Index 208 gives i = 192, so the levels are
  // 5, 2 and 0: FF, 87, 00.
  const int i = index - 16;
  return {kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]};
}

}  // namespace rug::e2e
