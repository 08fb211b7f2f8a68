// The renderer against a real terminal emulator: whatever the screen model goes through,
// the bytes sent make the emulator show exactly the model's cells, colours and cursor.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/terminal/colour_map.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/renderer.hpp"
#include "core/screen_model.hpp"
#include "tests/e2e/emulated_screen.hpp"

namespace rug {
namespace {

// Space, 0 and 0xFF all count as an empty cell: expectCell then wants no text there and leaves the
// colour unchecked.
bool blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 0xFF; }

// What the emulator must hold for a model cell, in the renderer's colour depth.
void expectCell(const e2e::EmulatedScreen& emu, const ScreenModel& model, int row, int col,
                ColourDepth depth) {
  const Cell& want = model.at(row, col);
  const e2e::Cell have = emu.cell(row, col);
  const char32_t glyph = blank(want.code) ? 0 : kCp437Glyphs[want.code];
  const std::string wanted = glyph == 0 ? std::string() : e2e::utf8(glyph);
  // An empty text from the emulator becomes a phrase that no glyph equals, so half of a wide glyph
  // fails even where the model is blank. Space and no-break space both become the empty string
  // that a blank cell wants.
  const std::string shown = have.text.empty() ? std::string("(right half of a wide glyph)")
                            : have.text == " " || have.text == "\xC2\xA0" ? std::string()
                                                                        : have.text;
  ASSERT_EQ(shown, wanted) << "row " << row << " col " << col << " code " << int(want.code);
  // A blank cell shows no foreground, so its colour is not compared.
  if (glyph == 0) return;
  if (depth == ColourDepth::TrueColour) {
    EXPECT_EQ(have.fg, e2e::rgb(pcColourRgb(want.fg))) << row << "," << col;
  } else {
    ASSERT_NE(have.palette, -1) << "not an indexed colour at " << row << "," << col;
    // The PC order has blue in bit 0 and red in bit 2, ANSI the reverse. Colour 12 gives 12 & 7 =
    // 4, mapped to 1, plus 8 for the bright half: index 9.
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int index = depth == ColourDepth::Palette256 ? nearestPaletteEntry(want.fg)
                                                       : ansi[want.fg & 7] + (want.fg >= 8 ? 8 : 0);
    EXPECT_EQ(have.palette, index) << row << "," << col;
  }
}

TEST(RendererOnAnEmulator, RandomScreensShowExactly) {
  for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Ansi16}) {
    // Seeded anew for each depth, so all three go through the same operations and a failure can be
    // repeated.
    std::mt19937 random(1234);
    // Emulator, renderer and model live through all 300 frames, so each frame's bytes land on what
    // the earlier ones left.
    e2e::EmulatedScreen emu(kRows, kCols);
    RendererOptions options;
    options.depth = depth;
    Renderer renderer(options);
    ScreenModel model;
    clearScreen(model);
    std::string out;
    for (int frame = 0; frame < 300; ++frame) {
      const int operations = 1 + static_cast<int>(random() % 12);
      for (int op = 0; op < operations; ++op) {
        switch (random() % 10) {
          case 0: setColour(model, static_cast<int>(random() % 16)); break;
          case 1:
            moveCursor(model, 1 + static_cast<int>(random() % kRows),
                       1 + static_cast<int>(random() % kCols));
            break;
          case 2: endLine(model); break;
          case 3:
            // Cleared in about one of 200 operations, so that content builds up between clears.
            if (random() % 20 == 0) clearScreen(model);
            break;
          case 4: showCursor(model, random() % 2 == 0); break;
          case 5: hideCursor(model); break;
          default: {
            std::string text(random() % 90, ' ');
            for (char& ch : text) {
              // Mostly digits and letters, as the program writes; now and then any code.
              ch = random() % 8 == 0 ? static_cast<char>(random() % 256)
                                     : static_cast<char>('0' + random() % 43);
            }
            printText(model, text);
          }
        }
      }
      out.clear();
      renderer.render(model, out);
      emu.feed(out);
      for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kCols; ++c) {
          expectCell(emu, model, r, c, depth);
          // A failed ASSERT leaves only expectCell; this ends the test at the first wrong cell.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
      const e2e::CursorState cursor = emu.cursor();
      EXPECT_EQ(cursor.visible, model.cursor != CursorShape::Hidden) << "frame " << frame;
      if (model.cursor != CursorShape::Hidden) {
        EXPECT_EQ(cursor.row, model.row) << "frame " << frame;
        // The model's column can lie past the last one, where the emulator's cursor is expected on
        // kCols itself.
        EXPECT_EQ(cursor.col, model.col > kCols ? kCols : model.col) << "frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace rug
