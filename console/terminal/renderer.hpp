// Brings a terminal from what it shows to what the screen model holds: only the cells
// that differ, the cursor moved only where the next cell is not adjacent, colours set
// only when they change. Pure: it appends escape sequences to a string and records each
// mode it sets in the terminal's mode list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/terminal/colour_map.hpp"
#include "console/terminal/screen_charset.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "core/screen_model.hpp"

namespace rug {

struct RendererOptions {
  ColourDepth depth = ColourDepth::Ansi16;
  int rows = kRows;  // the terminal's size
  int cols = kCols;
  const ScreenCharset* charset = nullptr;  // the terminal's character set; null: UTF-8
  // Where each mode the renderer sets is recorded as its setting is written (before the
  // update goes out, so that a hand-back during the write undoes it); null: a list of the
  // renderer's own.
  ModeList* modes = nullptr;
  // False where the port gives the cursor its shape by other means (the Windows console's
  // own cursor size): the renderer then only places, shows and hides it.
  bool cursorShapes = true;
};

// The notice shown instead of the screen while the terminal is smaller than it, in screen
// codes, broken between words into lines of at most `cols` cells.
std::vector<std::string_view> tooSmallNotice(int cols);

// The smallest terminal the screens fit in: row 25 may be missing.
inline constexpr int kMinRows = 24;
inline constexpr int kMinCols = 80;

class Renderer {
 public:
  explicit Renderer(RendererOptions options = {});

  // Appends to `out` what updates the terminal; returns false when nothing had to be sent.
  // The model is the same one from update to update: its revisions tell what changed.
  bool render(const ScreenModel& model, std::string& out);
  // The terminal's contents are unknown (a resize, a resume): the next render redraws all.
  void invalidate();
  void setSize(int rows, int cols);
  // The terminal told its colours: the next render redraws all in the new depth.
  void setDepth(ColourDepth depth);
  // The rows that change after the model's `revision` are a stop's report: a terminal too
  // small for the screen shows them below its notice, so that the report is seen and stays.
  void reportAfter(std::uint64_t revision);
  bool terminalTooSmall() const {
    return options_.rows < kMinRows || options_.cols < kMinCols;
  }
  // What the hand-back draws before the modes are undone: the cells after each row's text
  // and the empty rows erased in the terminal's own colours (the text keeps its colours),
  // then the terminal's cursor at the model's cursor.
  std::string finalDrawing(const ScreenModel& model) const;
  // The erasing part of it alone, for a hand-back from a signal handler, and whether it
  // has changed since the last call (a row's text now ends elsewhere).
  std::string backgroundErase() const;
  bool takeEndsChanged();

 private:
  // How the cursor goes along a row: not at all, by backspaces, by CSI n D or C, or by
  // writing again the cells it passes over.
  enum class Along : std::uint8_t { Stay, Backspaces, Left, Right, Rewrite };
  struct AlongPlan {
    Along how = Along::Stay;
    int cost = 0;  // bytes
  };
  AlongPlan planAlong(const ScreenModel& model, int row, int from, int to) const;
  void moveAlong(const ScreenModel& model, int row, AlongPlan plan, int to, std::string& out);
  // Moves the terminal's cursor with the fewest bytes; the cells passed over by rewriting
  // them are the model's, which the terminal already shows.
  void moveTo(const ScreenModel& model, int row, int col, std::string& out);
  void writeCell(const Cell& cell, std::string& out);
  // The jobs of render(), in turn. The notice shown while the terminal is too small (false
  // when it is shown already); the known state that a first frame starts from; the cells
  // that differ, written (a bit for each row written comes back); where the written rows'
  // text now ends, for the hand-back; the cursor, where the model has it, in its shape, or
  // hidden; and synchronized output around an update from `start` whose body, from
  // `bodyStart`, is too large for one piece.
  bool showNotice(const ScreenModel& model, std::string& out);
  void startFrame(std::string& out);
  std::uint32_t drawDifference(const ScreenModel& model, std::uint64_t seen, std::string& out);
  void noteRowEnds(std::uint32_t touched);
  void drawCursor(const ScreenModel& model, std::string& out);
  void synchronize(std::string& out, std::size_t start, std::size_t bodyStart);
  // The rows of the model that the terminal shows (row 25 may be missing), and where the
  // model's cursor is within them.
  int shownRows() const;
  std::pair<int, int> shownCursor(const ScreenModel& model) const;
  void setPen(std::uint8_t fg, std::string& out);
  void makePenCodes();
  std::string_view glyph(std::uint8_t code) const;
  ModeList& modes() { return options_.modes != nullptr ? *options_.modes : ownModes_; }

  RendererOptions options_;
  std::array<Cell, kRows * kCols> front_{};
  std::array<std::string, 16> penCodes_{};
  bool known_ = false;      // front_ is what the terminal shows
  bool noticeShown_ = false;
  std::uint64_t reportAfter_ = 0;   // 0: no report
  std::uint64_t noticeRevision_ = 0;  // the model's revision the notice was shown with
  int curRow_ = 0;          // the terminal's cursor, 0 when unknown
  int curCol_ = 0;
  int pen_ = -1;            // the foreground set on the terminal, -1 when unknown
  CursorShape shape_ = CursorShape::Underline;  // as shown on the terminal
  bool shapeKnown_ = false;
  ModeList ownModes_;
  std::uint64_t revision_ = 0;
  std::array<std::uint8_t, kRows> rowEnd_{};  // the last column with text, row by row
  bool endsChanged_ = false;
};

}  // namespace rug
