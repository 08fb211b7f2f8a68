// The renderer against a real terminal emulator: whatever the screen model goes through,
// the bytes sent make the emulator show exactly the model's cells, colours and cursor.
#include <gtest/gtest.h>
#include <vterm.h>

#include <random>
#include <string>

#include "console/colour_map.hpp"
#include "console/cp437.hpp"
#include "console/renderer.hpp"
#include "console/screen_model.hpp"

namespace rug {
namespace {

// Random edits go into a ScreenModel, the Renderer turns the result into bytes, and libvterm
// interprets those bytes as a terminal would. After each frame the test compares glyphs,
// foreground colours and the cursor with the model. Renderer, model and emulator live through all
// the frames of one colour depth, so a wrong byte in one frame can still show up in a later one.
struct Emulator {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  bool cursorVisible = true;

  Emulator() {
    vt = vterm_new(kRows, kCols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    // libvterm keeps the pointer to this table, so it must outlive the constructor. All instances
    // share it, and the user pointer tells the callback which one to update.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<Emulator*>(user)->cursorVisible = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
  }
  ~Emulator() { vterm_free(vt); }
  // A copy would free the same vt twice, and the callback would still point at the original.
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int row, int col) const {
    VTermScreenCell c{};
    // The model counts rows and columns from 1, libvterm from 0.
    vterm_screen_get_cell(screen, VTermPos{row - 1, col - 1}, &c);
    return c;
  }
};

bool blank(std::uint8_t code) { return code == ' ' || code == 0 || code == 0xFF; }

// What the emulator must hold for a model cell, in the renderer's colour depth.
void expectCell(const Emulator& emu, const ScreenModel& model, int row, int col, ColourDepth depth) {
  const Cell& want = model.at(row, col);
  VTermScreenCell have = emu.cell(row, col);
  const char32_t glyph = blank(want.code) ? 0 : kCp437Glyphs[want.code];
  // Both sides reduce every kind of blank to 0: a model code 0xFF matches an emulator cell holding
  // 0xA0, a space or nothing.
  const char32_t shown = have.chars[0] == ' ' || have.chars[0] == 0xA0 ? 0 : have.chars[0];
  ASSERT_EQ(static_cast<std::uint32_t>(shown), static_cast<std::uint32_t>(glyph))
      << "row " << row << " col " << col << " code " << int(want.code);
  // A blank shows no foreground, so its colour may differ from the model's.
  if (glyph == 0) return;
  if (depth == ColourDepth::TrueColour) {
    vterm_screen_convert_color_to_rgb(emu.screen, &have.fg);
    const std::uint32_t rgb = pcColourRgb(want.fg);
    EXPECT_EQ(have.fg.rgb.red, (rgb >> 16) & 0xFF) << row << "," << col;
    EXPECT_EQ(have.fg.rgb.green, (rgb >> 8) & 0xFF) << row << "," << col;
    EXPECT_EQ(have.fg.rgb.blue, rgb & 0xFF) << row << "," << col;
  } else {
    ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&have.fg)) << row << "," << col;
    // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse. Light blue, 9, gives
    // ansi[1] + 8 = 12.
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int index = depth == ColourDepth::Palette256 ? nearestPaletteEntry(want.fg)
                                                       : ansi[want.fg & 7] + (want.fg >= 8 ? 8 : 0);
    EXPECT_EQ(have.fg.indexed.idx, index) << row << "," << col;
  }
}

TEST(RendererOnAnEmulator, RandomScreensShowExactly) {
  for (ColourDepth depth : {ColourDepth::TrueColour, ColourDepth::Palette256, ColourDepth::Ansi16}) {
    // The same seed for each depth replays the same edits, and a failure can be repeated.
    std::mt19937 random(1234);
    Emulator emu;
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
            if (random() % 20 == 0) clearScreen(model);
            break;
          case 4: showCursor(model, random() % 2 == 0); break;
          case 5: hideCursor(model); break;
          default: {
            // From 0 to 89 characters: empty texts occur, and long ones run past the right edge.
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
          // An ASSERT in expectCell leaves only that function, so the test has to stop here
          // itself.
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
      EXPECT_EQ(emu.cursorVisible, model.cursor != CursorShape::Hidden) << "frame " << frame;
      if (model.cursor != CursorShape::Hidden) {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(emu.vt), &pos);
        EXPECT_EQ(pos.row + 1, model.row) << "frame " << frame;
        // The model's column may stand past the last one after a full row, while the emulator's
        // cursor stays on it.
        EXPECT_EQ(pos.col + 1, model.col > kCols ? kCols : model.col) << "frame " << frame;
      }
    }
  }
}

}  // namespace
}  // namespace rug
