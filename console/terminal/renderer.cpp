#include "console/terminal/renderer.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "console/terminal/cp437.hpp"

namespace rug {

namespace {

// Shown instead of the screen while the terminal is smaller than it, in screen codes
// (0x8A is e grave).
constexpr std::string_view kTooSmallNotice =
    "Il terminale \x8A troppo piccolo: allargalo ad almeno 80 colonne per 24 righe.";

// The lines of a text of one-cell codes at most `width` cells wide, broken between words;
// a word longer than a line is cut where the line ends.
std::vector<std::string_view> wrappedWords(std::string_view text, int width) {
  const std::size_t cells = width > 0 ? static_cast<std::size_t>(width) : 1;
  std::vector<std::string_view> lines;
  std::size_t start = 0;  // of the line being filled
  std::size_t end = 0;    // of its last whole word
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t wordEnd = std::min(text.find(' ', at), text.size());
    if (wordEnd - start <= cells) {
      end = wordEnd;
    } else if (end > start) {
      lines.push_back(text.substr(start, end - start));  // the word starts the next line
      start = at;
      continue;
    } else {
      lines.push_back(text.substr(start, cells));  // a word wider than the line
      start += cells;
      at = start;
      continue;
    }
    at = wordEnd + 1;
  }
  if (end > start) lines.push_back(text.substr(start, end - start));
  return lines;
}

bool isBlank(const Cell& c) { return c.code == ' ' || c.code == 0 || c.code == 0xFF; }

// Cells whose difference cannot be seen: blanks on the same background look alike
// whatever their foreground.
bool looksSame(const Cell& a, const Cell& b) {
  if (a.bg != b.bg) return false;
  if (isBlank(a) && isBlank(b)) return true;
  return a.code == b.code && a.fg == b.fg;
}

// Cells compared as bytes at a time when a changed row is looked through.
constexpr int kSameBlock = 8;
static_assert(std::has_unique_object_representations_v<Cell>, "cells compare as their bytes");

void appendNumber(std::string& out, int n) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// One write reaches the terminal in pieces of at most 2 KiB (the kernel's terminal layer
// splits larger writes), so only an update larger than a piece can be shown half done:
// such an update, and no smaller one, is wrapped in synchronized output.
constexpr std::size_t kSyncThreshold = 2048;

}  // namespace

std::vector<std::string_view> tooSmallNotice(int cols) {
  return wrappedWords(kTooSmallNotice, cols);
}

Renderer::Renderer(RendererOptions options)
    : options_(options) {
  makePenCodes();
}

void Renderer::makePenCodes() {
  for (int c = 0; c < 16; ++c) {
    std::string code = "\x1b[";
    code += colourParameters(options_.depth, c);
    code += 'm';
    penCodes_[static_cast<std::size_t>(c)] = std::move(code);
  }
}

void Renderer::reportAfter(std::uint64_t revision) {
  reportAfter_ = revision == 0 ? 1 : revision;
  if (terminalTooSmall()) noticeShown_ = false;
}

void Renderer::setDepth(ColourDepth depth) {
  if (depth == options_.depth) return;
  options_.depth = depth;
  makePenCodes();
  invalidate();
}

int Renderer::shownRows() const { return options_.rows < kRows ? options_.rows : kRows; }

std::pair<int, int> Renderer::shownCursor(const ScreenModel& model) const {
  const int rows = shownRows();
  return {model.row <= rows ? model.row : rows, model.col > kCols ? kCols : model.col};
}

void Renderer::invalidate() {
  known_ = false;
  noticeShown_ = false;
  shapeKnown_ = false;
}

void Renderer::setSize(int rows, int cols) {
  if (rows != options_.rows || cols != options_.cols) {
    options_.rows = rows;
    options_.cols = cols;
    invalidate();
  }
}

namespace {

int digitCount(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// CSI n A/B/C/D; the count is left out for one step.
int relativeCost(int n) { return n == 1 ? 3 : 3 + digitCount(n); }

// CSI row;col H, with the parts that the defaults make unnecessary left out.
int absoluteCost(int row, int col) {
  if (row == 1 && col == 1) return 3;
  if (col == 1) return 3 + digitCount(row);
  return 4 + digitCount(row) + digitCount(col);
}

// CSI row;col H, in that shortest form.
void appendAbsolute(std::string& out, int row, int col) {
  out += "\x1b[";
  if (row != 1 || col != 1) appendNumber(out, row);
  if (col != 1) {
    out += ';';
    appendNumber(out, col);
  }
  out += 'H';
}

void appendRelative(std::string& out, int n, char final) {
  out += "\x1b[";
  if (n > 1) appendNumber(out, n);
  out += final;
}

}  // namespace

Renderer::AlongPlan Renderer::planAlong(const ScreenModel& model, int row, int from,
                                        int to) const {
  if (to == from) return {Along::Stay, 0};
  if (to < from) {
    const int n = from - to;
    // A backspace a column: cheaper than CSI n D up to three columns.
    if (n < relativeCost(n)) return {Along::Backspaces, n};
    return {Along::Left, relativeCost(n)};
  }
  const int n = to - from;
  AlongPlan best{Along::Right, relativeCost(n)};
  // Writing the cells in between again, as the terminal shows them already, costs their
  // bytes; it is possible where every one of them is a blank or in the pen's colour.
  std::size_t bytes = 0;
  for (int c = from; c < to; ++c) {
    const Cell& cell = model.at(row, c);
    if (!isBlank(cell) && cell.fg != pen_) return best;
    bytes += glyph(cell.code).size();
    if (bytes >= static_cast<std::size_t>(best.cost)) return best;
  }
  return {Along::Rewrite, static_cast<int>(bytes)};
}

void Renderer::moveAlong(const ScreenModel& model, int row, AlongPlan plan, int to,
                         std::string& out) {
  switch (plan.how) {
    case Along::Stay: break;
    case Along::Backspaces: out.append(static_cast<std::size_t>(curCol_ - to), '\b'); break;
    case Along::Left: appendRelative(out, curCol_ - to, 'D'); break;
    case Along::Right: appendRelative(out, to - curCol_, 'C'); break;
    case Along::Rewrite: {
      for (int c = curCol_; c < to; ++c) {
        const Cell& cell = model.at(row, c);
        writeCell(cell, out);
        front_[static_cast<std::size_t>((row - 1) * kCols + (c - 1))] = cell;
      }
      break;
    }
  }
  curCol_ = to;
}

void Renderer::moveTo(const ScreenModel& model, int row, int col, std::string& out) {
  if (row == curRow_ && col == curCol_) return;
  // The cheapest of: an absolute move; from where the cursor is, up or down and then
  // along the row; a carriage return, up or down, and then along the row from column 1.
  enum class Way { Absolute, FromHere, FromColumnOne };
  Way way = Way::Absolute;
  int best = absoluteCost(row, col);
  AlongPlan along{};
  if (curRow_ > 0) {
    const int rows = row > curRow_ ? row - curRow_ : curRow_ - row;
    const int vertical = rows == 0 ? 0 : relativeCost(rows);
    const AlongPlan here = planAlong(model, row, curCol_, col);
    if (vertical + here.cost < best) {
      best = vertical + here.cost;
      along = here;
      way = Way::FromHere;
    }
    const AlongPlan fromOne = planAlong(model, row, 1, col);
    if (vertical + 1 + fromOne.cost < best) {
      along = fromOne;
      way = Way::FromColumnOne;
    }
  }
  if (way == Way::Absolute) {
    appendAbsolute(out, row, col);
    curRow_ = row;
    curCol_ = col;
    return;
  }
  if (row != curRow_) appendRelative(out, row > curRow_ ? row - curRow_ : curRow_ - row,
                                     row > curRow_ ? 'B' : 'A');
  curRow_ = row;
  if (way == Way::FromColumnOne) {
    out += '\r';
    curCol_ = 1;
  }
  moveAlong(model, row, along, col, out);
}

void Renderer::setPen(std::uint8_t fg, std::string& out) {
  if (pen_ == fg) return;
  // Colours that look alike at this depth (all of them, without colour) need no new code.
  if (pen_ < 0 || penCodes_[static_cast<std::size_t>(pen_ & 15)] != penCodes_[fg & 15]) {
    out += penCodes_[fg & 15];
  }
  pen_ = fg;
}

std::string_view Renderer::glyph(std::uint8_t code) const {
  return options_.charset != nullptr ? options_.charset->encode(code) : cp437Utf8(code);
}

void Renderer::writeCell(const Cell& cell, std::string& out) {
  if (!isBlank(cell)) setPen(cell.fg, out);
  if (cell.code < 0x80 && cell.code >= 0x20 && cell.code != 0x7F) {
    out += static_cast<char>(cell.code);
  } else {
    out += glyph(cell.code);
  }
  // After column 80 the terminal's cursor waits to wrap: only an absolute move is safe.
  if (curCol_ >= options_.cols || curCol_ >= kCols) {
    curRow_ = 0;
    curCol_ = 0;
  } else {
    ++curCol_;
  }
}

bool Renderer::render(const ScreenModel& model, std::string& out) {
  const std::size_t start = out.size();
  if (terminalTooSmall()) return showNotice(model, out);
  noticeShown_ = false;
  if (known_ && model.revision == revision_) return false;
  // Rows whose cells have not changed since the last update are passed over.
  const std::uint64_t seen = known_ ? revision_ : 0;
  revision_ = model.revision;
  if (!known_) startFrame(out);
  const std::size_t bodyStart = out.size();
  noteRowEnds(drawDifference(model, seen, out));
  drawCursor(model, out);
  synchronize(out, start, bodyStart);
  return out.size() > start;
}

bool Renderer::showNotice(const ScreenModel& model, std::string& out) {
  // With a report, it is drawn again as the report grows.
  if (noticeShown_ && (reportAfter_ == 0 || model.revision == noticeRevision_)) return false;
  noticeRevision_ = model.revision;
  out += "\x1b[0m\x1b[H\x1b[2J";
  std::vector<std::string_view> lines = tooSmallNotice(options_.cols);
  // The report's rows, as far as the width goes, under the notice; where the height does
  // not hold both, the report's last rows.
  std::vector<std::string> report;
  for (int r = 1; reportAfter_ != 0 && r <= kRows; ++r) {
    if (model.rowRevision[static_cast<std::size_t>(r - 1)] <= reportAfter_) continue;
    std::string row;
    for (int c = 1; c <= std::min(kCols, options_.cols); ++c) {
      row += static_cast<char>(model.at(r, c).code);
    }
    row.erase(row.find_last_not_of(std::string_view(" \0", 2)) + 1);
    report.push_back(std::move(row));
  }
  const auto rows = static_cast<std::size_t>(std::max(options_.rows, 0));
  if (report.size() > rows) {
    report.erase(report.begin(), report.end() - static_cast<std::ptrdiff_t>(rows));
  }
  lines.resize(std::min(lines.size(), rows - report.size()));
  for (const std::string& row : report) lines.emplace_back(row);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    for (char ch : lines[i]) out += glyph(static_cast<std::uint8_t>(ch));
  }
  modes().record(TerminalMode::Attributes);
  modes().set(TerminalMode::CursorHidden, out);
  noticeShown_ = true;
  known_ = false;
  endsChanged_ = true;
  curRow_ = curCol_ = 0;
  pen_ = -1;
  return true;
}

void Renderer::startFrame(std::string& out) {
  // Start from a known state: default attributes, black background, all blank.
  out += "\x1b[0";
  if (const std::string_view black = blackBackground(options_.depth); !black.empty()) {
    out += ';';
    out += black;
  }
  out += "m\x1b[H\x1b[2J";
  modes().record(TerminalMode::Attributes);
  front_.fill(Cell{' ', 7, 0});
  rowEnd_.fill(0);
  endsChanged_ = true;
  curRow_ = 1;
  curCol_ = 1;
  pen_ = -1;
  known_ = true;
}

// Rows whose cells have not changed since revision `seen` (0: none seen) are passed over.
std::uint32_t Renderer::drawDifference(const ScreenModel& model, std::uint64_t seen,
                                       std::string& out) {
  const int rows = shownRows();
  std::uint32_t touched = 0;  // a bit for each row written
  for (int r = 1; r <= rows; ++r) {
    if (seen != 0 && model.rowRevision[static_cast<std::size_t>(r - 1)] <= seen) continue;
    int c = 1;
    while (c <= kCols) {
      const Cell& want = model.at(r, c);
      Cell& have = front_[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
      // A changed row mostly holds what it held (the live lines change a few digits):
      // cells equal to the byte are passed over a block at a time.
      if (c + kSameBlock - 1 <= kCols && std::memcmp(&want, &have, kSameBlock * sizeof(Cell)) == 0) {
        c += kSameBlock;
        continue;
      }
      if (looksSame(want, have)) {
        ++c;
        continue;
      }
      moveTo(model, r, c, out);
      writeCell(want, out);
      have = want;
      touched |= 1u << (r - 1);
      ++c;
    }
  }
  return touched;
}

void Renderer::noteRowEnds(std::uint32_t touched) {
  const int rows = shownRows();
  for (int r = 1; r <= rows; ++r) {
    if ((touched & (1u << (r - 1))) == 0) continue;
    int last = 0;
    for (int c = kCols; c >= 1 && last == 0; --c) {
      if (!isBlank(front_[static_cast<std::size_t>((r - 1) * kCols + (c - 1))])) last = c;
    }
    std::uint8_t& end = rowEnd_[static_cast<std::size_t>(r - 1)];
    if (end != last) {
      end = static_cast<std::uint8_t>(last);
      endsChanged_ = true;
    }
  }
}

void Renderer::drawCursor(const ScreenModel& model, std::string& out) {
  if (model.cursor == CursorShape::Hidden) {
    if (!shapeKnown_ || shape_ != CursorShape::Hidden) modes().set(TerminalMode::CursorHidden, out);
  } else {
    const auto [row, col] = shownCursor(model);
    moveTo(model, row, col, out);
    if (!shapeKnown_ || shape_ != model.cursor) {
      // The shape's second setting is the half block.
      if (options_.cursorShapes) {
        modes().set(TerminalMode::CursorShape, out, model.cursor == CursorShape::HalfBlock ? 1 : 0);
      }
      if (!shapeKnown_ || shape_ == CursorShape::Hidden) {
        out += modes().undoOf(TerminalMode::CursorHidden);
      }
    }
  }
  shape_ = model.cursor;
  shapeKnown_ = true;
}

void Renderer::synchronize(std::string& out, std::size_t start, std::size_t bodyStart) {
  if (out.size() - bodyStart <= kSyncThreshold) return;
  std::string begin;
  modes().set(TerminalMode::SyncOutput, begin);
  out.insert(start, begin);
  out += modes().undoOf(TerminalMode::SyncOutput);
}

std::string Renderer::backgroundErase() const {
  std::string out;
  if (!known_ || terminalTooSmall()) return out;
  const int rows = shownRows();
  // The cleared cells stand on black: from the end of each row's text, and from the row
  // below the last text to the bottom, they are erased in the terminal's own colours.
  out += "\x1b[0m";
  int lastRow = 0;
  for (int r = 1; r <= rows; ++r) {
    const int last = rowEnd_[static_cast<std::size_t>(r - 1)];
    if (last == 0) continue;
    for (int blank = lastRow + 1; blank < r; ++blank) {
      appendAbsolute(out, blank, 1);
      out += "\x1b[K";
    }
    lastRow = r;
    if (last < options_.cols) {
      appendAbsolute(out, r, last + 1);
      out += "\x1b[K";
    }
  }
  if (lastRow == 0) {
    out += "\x1b[H\x1b[J";
  } else if (lastRow < options_.rows) {
    appendAbsolute(out, lastRow + 1, 1);
    out += "\x1b[J";
  }
  return out;
}

std::string Renderer::finalDrawing(const ScreenModel& model) const {
  std::string out = backgroundErase();
  if (!out.empty()) {
    const auto [row, col] = shownCursor(model);
    appendAbsolute(out, row, col);
  }
  return out;
}

bool Renderer::takeEndsChanged() {
  const bool changed = endsChanged_;
  endsChanged_ = false;
  return changed;
}

}  // namespace rug
