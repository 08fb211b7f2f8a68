#include "console/terminal/web/web_terminal.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "console/terminal/cp437.hpp"

namespace rug {

namespace {

// The page's side (web/page.js) is Module.rugandor: draw(count, rows..., glyphs...,
// colours..., cursorRow, cursorCol, cursorShape, bells, passEnd) takes the changed rows
// (count of them: their numbers, 80 glyphs and 80 colour bytes each, as memory views and
// the index of the first) and the cursor (shape 0 hidden,
// 1 underline, 2 lower half) to draw at its next display frame; wait(ms) resolves when
// input comes or the time is up, take(max) gives the bytes typed so far, and ended().
// passEnd marks an update at the end of a pass of a redrawing loop (the title, the live
// counter); a wait without limit (ms < 0) means that no such loop runs.

EM_JS(void, webDraw, (int count, const std::int32_t* rows, const std::uint16_t* glyphs,
                      const std::uint8_t* colours, int cursorRow, int cursorCol, int cursorShape,
                      int bells, bool passEnd), {
  Module.rugandor.draw(count, HEAP32, rows >> 2, HEAPU16, glyphs >> 1, HEAPU8, colours,
                       cursorRow, cursorCol, cursorShape, bells, !!passEnd);
});

EM_JS(int, webPending, (), { return Module.rugandor.pending(); });

EM_JS(int, webTake, (char* buffer, int capacity), {
  const bytes = Module.rugandor.take(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// The one call that yields to the browser: only a wait goes through the asynchronous
// path, so a look for keys that finds none costs no unwinding of the program's stack.
EM_ASYNC_JS(void, webWait, (int timeoutMs), { await Module.rugandor.wait(timeoutMs); });

EM_JS(void, webEnded, (), { Module.rugandor.ended(); });

// Each screen code's glyph as one UTF-16 code unit: every glyph of the set is in the
// basic plane.
const std::array<std::uint16_t, 256>& glyphUnits() {
  static const std::array<std::uint16_t, 256> units = [] {
    std::array<std::uint16_t, 256> u{};
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = static_cast<std::uint16_t>(kCp437Glyphs[i]);
    return u;
  }();
  return units;
}

}  // namespace

WebTerminal::WebTerminal() { runs_.reserve(kRows); }

void WebTerminal::send(const ScreenModel& model, int bells, bool passEnd, bool cursorShown) {
  runs_.clear();
  front_.takeChanges(model, kRows, kCols, runs_);  // one run for each changed row
  const auto& units = glyphUnits();
  int count = 0;
  for (const CellRun& run : runs_) {
    const auto from = static_cast<std::size_t>((run.row - 1) * kCols);
    const auto to = static_cast<std::size_t>(count * kCols);
    for (std::size_t c = 0; c < static_cast<std::size_t>(kCols); ++c) {
      const Cell& cell = model.cells[from + c];
      glyphs_[to + c] = units[cell.code];
      colours_[to + c] = static_cast<std::uint8_t>((cell.fg & 15) | (cell.bg & 15) << 4);
    }
    rowNumbers_[static_cast<std::size_t>(count++)] = run.row;
  }
  // Column 81 (a full row) shows the cursor in column 80.
  const int shape = cursorShown ? static_cast<int>(model.cursor) : 0;
  const int row = model.row;
  const int col = std::min(model.col, kCols);
  const bool cursorMoved = shape != cursorShape_ || (shape != 0 && (row != cursorRow_ || col != cursorCol_));
  if (count == 0 && !cursorMoved && bells <= 0 && !passEnd) return;
  cursorShape_ = shape;
  cursorRow_ = row;
  cursorCol_ = col;
  webDraw(count, rowNumbers_.data(), glyphs_.data(), colours_.data(), row, col, shape,
          std::max(bells, 0), passEnd);
}

void WebTerminal::present(const ScreenModel& model, std::string_view, int bells, bool passEnd) {
  send(model, bells, passEnd, true);
}

PortRead WebTerminal::readBytes(char* buffer, std::size_t capacity, WaitNs timeout) {
  // The page's timers count whole milliseconds: rounded up, a wait never ends early.
  if (timeout != 0 && webPending() == 0) {
    webWait(static_cast<int>(wholeMilliseconds(timeout)));
  }
  if (webPending() == 0) return {};
  const int count = webTake(buffer, static_cast<int>(capacity));
  return {static_cast<std::size_t>(count), false};
}

long long WebTerminal::monotonicMs() { return std::llround(emscripten_get_now()); }

void WebTerminal::sleepMs(int ms) { emscripten_sleep(static_cast<unsigned>(ms)); }

void WebTerminal::restore(const ScreenModel& model) {
  send(model, 0, false, false);
  webEnded();
}

void WebTerminal::waitForAnyKey() {
  char buffer[256];
  while (readBytes(buffer, sizeof buffer, kNoLimit).count == 0) {
  }
}

}  // namespace rug
