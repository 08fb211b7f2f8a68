// What a look at a terminal gives (its text, its pixels, or both), and the comparison of a row
// with the text and colours expected there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ppm_image.hpp"
#include "tests/e2e/sgr_screen.hpp"

namespace rug::e2e {

struct Sight {
  std::optional<TextScreen> text;  // the terminal's own account of its cells
  std::optional<Image> picture;    // what it shows, pixel by pixel
  CellGrid grid;
};

// A piece of a row: text from a column on, in one of the sixteen colours.
struct Span {
  int col = 1;
  std::string text;
  int colour = 7;
};

// How a terminal shows the sixteen colours, and how closely its pixels match them.
struct ColourRendering {
  Rgb shown[16];
  // A written cell's most intense pixel is its colour scaled by a coverage of at least
  // `minCoverage` (1: exactly the colour, as bitmap fonts draw), to within `pixelTolerance`
  // per channel (for antialiased fonts).
  double minCoverage = 1.0;
  int pixelTolerance = 0;
};

// Compares a row with the spans: the text and colour of every cell they cover, and where
// `restBlank` the rest of the row blank. From pixels, a cell counts as written when its most
// intense pixel has the span's colour (any colour when `colour` < 0), and as blank when it is
// dark. Returns what differs, or the empty text.
std::string rowMismatch(const Sight& sight, const ColourRendering& rendering, int row,
                        const std::vector<Span>& spans, bool restBlank);
// Something that changes whenever row `row` changes on screen.
std::string rowFingerprint(const Sight& sight, int row);
// The screen as text (when the terminal gives it) for failure messages.
std::string describe(const Sight& sight);

}  // namespace rug::e2e
