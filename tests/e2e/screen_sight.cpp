/*
 * Judges whether one screen row looks as expected, from a terminal's own text, its pixels, or
 * both. The expected spans are first laid out by column, then each column with an expectation is
 * held against whichever sources the sight carries, and the differences gather into one message,
 * empty when the row matches. With pixels alone, cells are also compared with one another, because
 * a colour cannot tell which character was drawn. Smaller helpers reduce a row to a string that
 * can be compared, and print the whole screen for failure messages.
 */
#include "tests/e2e/screen_sight.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

namespace rug::e2e {

namespace {

std::string hex(const Rgb& colour) {
  std::ostringstream out;
  out << colour;
  return out.str();
}

int maxChannel(const Rgb& c) { return std::max({c.r, c.g, c.b}); }

// A cell drawn in `want`: its most intense pixel is that colour at a coverage the rendering
// allows. `want` null: any clearly lit pixel.
bool litAs(const Rgb& pixel, const Rgb* want, const ColourRendering& rendering) {
  // This limit lies above the 0x40 of dark(), so a pixel between the two counts neither as written
  // nor as blank.
  if (want == nullptr) return maxChannel(pixel) >= 0x60;
  const int top = maxChannel(*want);
  // Black has no intensity to scale, so it never counts as lit, and the division below never
  // divides by zero.
  if (top == 0) return false;
  const double coverage = static_cast<double>(maxChannel(pixel)) / top;
  if (coverage < rendering.minCoverage - 1e-9 || coverage > 1.0 + 1e-9) return false;
  // Every channel must be dimmed by the same factor. For a wanted 55FF55 and a pixel whose top
  // channel is 128, coverage is 128/255, about 0.502, and 85 becomes 42.67, rounded to 43: where
  // minCoverage allows it, 43,128,43 matches even with no tolerance.
  const auto near = [&](int have, int full) {
    return std::abs(have - static_cast<int>(full * coverage + 0.5)) <= rendering.pixelTolerance;
  };
  return near(pixel.r, want->r) && near(pixel.g, want->g) && near(pixel.b, want->b);
}

// How unlike two cells' pictures are: 0 for the same intensities, 1 for glyphs that share no
// pixel.
double glyphDistance(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return 1.0;
  long differ = 0;
  long total = 0;
  // Each pixel is three bytes, one per channel, and only its strongest channel is compared.
  for (std::size_t p = 0; p + 2 < a.size(); p += 3) {
    const auto intensity = [](const std::string& s, std::size_t at) {
      return std::max({static_cast<unsigned char>(s[at]), static_cast<unsigned char>(s[at + 1]),
                       static_cast<unsigned char>(s[at + 2])});
    };
    const int x = intensity(a, p);
    const int y = intensity(b, p);
    differ += std::abs(x - y);
    total += x + y;
  }
  // Two wholly dark pictures count as alike, which also avoids 0/0. A single pixel of 200 against
  // 100 gives 100/300, about 0.33, beyond the 0.25 that rowMismatch allows; against 150 it gives
  // 50/350, about 0.14, and passes.
  return total == 0 ? 0.0 : static_cast<double>(differ) / static_cast<double>(total);
}

bool dark(const Rgb& pixel) { return maxChannel(pixel) < 0x40; }

}  // namespace

std::string rowMismatch(const Sight& sight, const ColourRendering& rendering, int row,
                        const std::vector<Span>& spans, bool restBlank) {
  // What each column should hold: a character and a colour (-1: any), or nothing said.
  std::vector<char> wantChar(81, '\0');
  // 81 entries let both lists be indexed directly by columns 1 to 80; entry 0 stays unused.
  std::vector<int> wantColour(81, -1);
  for (const Span& span : spans) {
    for (std::size_t k = 0; k < span.text.size(); ++k) {
      const int col = span.col + static_cast<int>(k);
      if (col < 1 || col > 80) continue;
      // Where spans overlap, the later one wins.
      wantChar[static_cast<std::size_t>(col)] = span.text[k];
      wantColour[static_cast<std::size_t>(col)] = span.colour;
    }
  }
  if (restBlank) {
    // Only columns that no span has claimed become blanks; without restBlank they stay unchecked.
    for (int col = 1; col <= 80; ++col) {
      if (wantChar[static_cast<std::size_t>(col)] == '\0')
        wantChar[static_cast<std::size_t>(col)] = ' ';
    }
  }
  std::ostringstream problems;
  int count = 0;
  const auto note = [&](int col, const std::string& what) {
    // All differences are counted but only the first six are written out, which keeps the message
    // short for a wholly wrong row.
    if (count++ < 6) problems << " col " << col << ": " << what << ";";
  };
  for (int col = 1; col <= 80; ++col) {
    const char want = wantChar[static_cast<std::size_t>(col)];
    if (want == '\0') continue;
    const int colour = wantColour[static_cast<std::size_t>(col)];
    // A negative colour leaves this null, which skips the colour check on text and lets litAs
    // accept any clearly lit pixel.
    const Rgb* shown = colour >= 0 ? &rendering.shown[colour] : nullptr;
    if (sight.text) {
      const TextCell& cell = sight.text->cell(row, col);
      // The colour is compared only once the character is right, and not for blanks. A cell in the
      // default colour fails when a colour is wanted, whatever its fg holds.
      if (cell.text != std::string(1, want)) {
        note(col, "'" + std::string(1, want) + "' expected, text has '" + cell.text + "'");
      } else if (want != ' ' && shown != nullptr && (cell.defaultFg || !(cell.fg == *shown))) {
        note(col, "'" + std::string(1, want) + "' in " + hex(*shown) +
                      " expected, text has it in " +
                      (cell.defaultFg ? std::string("the default colour") : hex(cell.fg)) +
                      (cell.palette >= 0 ? " (palette " + std::to_string(cell.palette) + ")" : ""));
      }
    }
    if (sight.picture) {
      const Rgb pixel = brightestPixel(*sight.picture, sight.grid, row, col);
      if (want == ' ' && !dark(pixel)) {
        note(col, "blank expected, pixels lit up to " + hex(pixel));
      } else if (want != ' ' && !litAs(pixel, shown, rendering)) {
        note(col, "'" + std::string(1, want) + "' expected in " +
                      (shown != nullptr ? hex(*shown) : std::string("any colour")) +
                      ", brightest pixel " + hex(pixel));
      }
    }
  }
  // Without the terminal's own text, the glyphs tell the characters apart: in one colour, the
  // same character is drawn nearly alike in every cell (antialiased fonts place glyphs at
  // fractions of a pixel), and two characters not exactly alike.
  if (sight.picture && !sight.text) {
    // Maps a character and its colour to the column and pixels of its first appearance, the
    // reference for later ones. The colour is part of the key because the same glyph has other
    // pixels in another colour.
    std::map<std::pair<char, int>, std::pair<int, std::string>> drawn;
    for (int col = 1; col <= 80; ++col) {
      const char want = wantChar[static_cast<std::size_t>(col)];
      if (want == '\0' || want == ' ') continue;
      const int colour = wantColour[static_cast<std::size_t>(col)];
      std::string pixels = cellPixels(*sight.picture, sight.grid, row, col);
      const auto same = drawn.find({want, colour});
      if (same != drawn.end()) {
        if (glyphDistance(same->second.second, pixels) > 0.25) {
          note(col, "'" + std::string(1, want) + "' drawn unlike the one in col " +
                        std::to_string(same->second.first));
        }
        continue;
      }
      // Reached only at a character's first appearance in a colour, so each pair is compared once.
      // Only identical pixels are reported, since different characters such as O and 0 may look
      // much alike.
      for (const auto& [other, where] : drawn) {
        if (other.second == colour && where.second == pixels) {
          note(col, "'" + std::string(1, want) + "' drawn as the '" + std::string(1, other.first) +
                        "' in col " + std::to_string(where.first));
        }
      }
      drawn[{want, colour}] = {col, std::move(pixels)};
    }
  }
  if (count == 0) return {};
  std::ostringstream out;
  out << "row " << row << " (" << count << " cells differ):" << problems.str();
  if (sight.text) out << " text: \"" << sight.text->rowText(row) << "\"";
  return out.str();
}

std::string rowFingerprint(const Sight& sight, int row) {
  // Text is preferred where both exist, so fingerprints can be compared only between sights that
  // carry the same sources.
  if (sight.text) return sight.text->rowText(row);
  if (sight.picture) return rowPixels(*sight.picture, sight.grid, row);
  return {};
}

std::string describe(const Sight& sight) {
  std::ostringstream out;
  if (sight.text) {
    out << "\n";
    for (int row = 1; row <= static_cast<int>(sight.text->rows.size()); ++row) {
      out << (row < 10 ? " " : "") << row << "|" << sight.text->rowText(row) << "\n";
    }
  } else if (sight.picture) {
    out << " (pixels only: " << sight.picture->width << "x" << sight.picture->height
        << ", cells of " << sight.grid.cellWidth << "x" << sight.grid.cellHeight << " from "
        << sight.grid.left << "," << sight.grid.top << ")";
  } else {
    out << " (nothing seen)";
  }
  return out.str();
}

}  // namespace rug::e2e
