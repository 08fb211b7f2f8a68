#include "console/terminal/renderer.hpp"

#include <charconv>

#include "console/terminal/cp437.hpp"

namespace rug {

namespace {

// Shown instead of the screen while the terminal is smaller than it.
constexpr std::string_view kTooSmallNotice =
    "Il terminale \xC3\xA8 troppo piccolo: allargalo ad almeno 80 colonne per 24 righe.";

// Cells whose difference cannot be seen: blanks on the same background look alike
// whatever their foreground.
bool looksSame(const Cell& a, const Cell& b) {
  if (a.bg != b.bg) return false;
  const bool blankA = a.code == ' ' || a.code == 0 || a.code == 0xFF;
  const bool blankB = b.code == ' ' || b.code == 0 || b.code == 0xFF;
  if (blankA && blankB) return true;
  return a.code == b.code && a.fg == b.fg;
}

bool isBlank(const Cell& c) { return c.code == ' ' || c.code == 0 || c.code == 0xFF; }

void appendNumber(std::string& out, int n) {
  char buf[12];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  out.append(buf, end);
}

// Rewriting cells already on screen is cheaper than a cursor move for a gap this small.
constexpr int kMaxRewriteGap = 3;
// An update larger than this is wrapped in synchronized output, so it shows at once.
constexpr std::size_t kSyncThreshold = 256;

}  // namespace

Renderer::Renderer(RendererOptions options) : options_(options) {
  for (int c = 0; c < 16; ++c) {
    std::string code = "\x1b[";
    code += colourParameters(options_.depth, c);
    code += 'm';
    penCodes_[static_cast<std::size_t>(c)] = std::move(code);
  }
}

void Renderer::invalidate() {
  known_ = false;
  shapeKnown_ = false;
}

void Renderer::setSize(int rows, int cols) {
  if (rows != options_.rows || cols != options_.cols) {
    options_.rows = rows;
    options_.cols = cols;
    invalidate();
  }
}

void Renderer::moveTo(int row, int col, std::string& out) {
  if (row == curRow_ && col == curCol_) return;
  if (row == curRow_ && col > curCol_ && curCol_ > 0) {
    out += "\x1b[";
    if (col - curCol_ > 1) appendNumber(out, col - curCol_);
    out += 'C';
  } else if (row == curRow_ && col == 1 && curCol_ > 0) {
    out += '\r';
  } else if (row == curRow_ && col < curCol_ && curCol_ > 0) {
    out += "\x1b[";
    if (curCol_ - col > 1) appendNumber(out, curCol_ - col);
    out += 'D';
  } else if (row == 1 && col == 1) {
    out += "\x1b[H";
  } else {
    out += "\x1b[";
    appendNumber(out, row);
    if (col != 1) {
      out += ';';
      appendNumber(out, col);
    }
    out += 'H';
  }
  curRow_ = row;
  curCol_ = col;
}

void Renderer::setPen(std::uint8_t fg, std::string& out) {
  if (pen_ == fg) return;
  out += penCodes_[fg & 15];
  pen_ = fg;
}

void Renderer::writeCell(const Cell& cell, std::string& out) {
  if (!isBlank(cell)) setPen(cell.fg, out);
  if (cell.code < 0x80 && cell.code >= 0x20 && cell.code != 0x7F) {
    out += static_cast<char>(cell.code);
  } else {
    out += cp437Utf8(cell.code);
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
  if (terminalTooSmall()) {
    if (noticeShown_) return false;
    out += "\x1b[0m\x1b[H\x1b[2J";
    out += kTooSmallNotice;
    out += "\x1b[?25l";
    noticeShown_ = true;
    known_ = false;
    curRow_ = curCol_ = 0;
    pen_ = -1;
    return true;
  }
  noticeShown_ = false;
  if (known_ && model.revision == revision_) return false;
  revision_ = model.revision;

  const int rows = options_.rows < kRows ? options_.rows : kRows;
  if (!known_) {
    // Start from a known state: default attributes, black background, all blank.
    out += "\x1b[0;";
    out += blackBackground(options_.depth);
    out += "m\x1b[H\x1b[2J";
    front_.fill(Cell{' ', 7, 0});
    curRow_ = 1;
    curCol_ = 1;
    pen_ = -1;
    known_ = true;
  }
  const std::size_t bodyStart = out.size();
  for (int r = 1; r <= rows; ++r) {
    int c = 1;
    while (c <= kCols) {
      const Cell& want = model.at(r, c);
      Cell& have = front_[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
      if (looksSame(want, have)) {
        ++c;
        continue;
      }
      // Bridge a small gap by rewriting the unchanged cells when their colour allows it.
      if (r == curRow_ && c > curCol_ && c - curCol_ <= kMaxRewriteGap && curCol_ > 0) {
        bool bridge = true;
        for (int g = curCol_; g < c; ++g) {
          const Cell& gap = model.at(r, g);
          if (!isBlank(gap) && gap.fg != pen_) bridge = false;
        }
        if (bridge) {
          for (int g = curCol_; g < c; ++g) writeCell(model.at(r, g), out);
        }
      }
      moveTo(r, c, out);
      writeCell(want, out);
      have = want;
      ++c;
    }
  }

  // The cursor: where the model has it, in its shape, or hidden.
  const bool linux = options_.linuxConsole;
  if (model.cursor == CursorShape::Hidden) {
    if (!shapeKnown_ || shape_ != CursorShape::Hidden) out += "\x1b[?25l";
  } else {
    const int row = model.row <= rows ? model.row : rows;
    const int col = model.col > kCols ? kCols : model.col;
    moveTo(row, col, out);
    if (!shapeKnown_ || shape_ != model.cursor) {
      if (model.cursor == CursorShape::HalfBlock) {
        out += linux ? "\x1b[?4c" : "\x1b[2 q";
      } else {
        out += linux ? "\x1b[?2c" : "\x1b[4 q";
      }
      shapeChanged_ = true;
      if (!shapeKnown_ || shape_ == CursorShape::Hidden) out += "\x1b[?25h";
    }
  }
  shape_ = model.cursor;
  shapeKnown_ = true;

  if (out.size() - bodyStart > kSyncThreshold) {
    out.insert(start, "\x1b[?2026h");
    out += "\x1b[?2026l";
  }
  return out.size() > start;
}

std::string Renderer::restoreSequence(const ScreenModel& model) const {
  std::string out;
  if (known_ && !terminalTooSmall()) {
    const int rows = options_.rows < kRows ? options_.rows : kRows;
    const int row = model.row <= rows ? model.row : rows;
    const int col = model.col > kCols ? kCols : model.col;
    out += "\x1b[";
    appendNumber(out, row);
    out += ';';
    appendNumber(out, col);
    out += 'H';
  }
  out += "\x1b[0m";
  if (shapeChanged_) out += options_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
  out += "\x1b[?25h";
  return out;
}

}  // namespace rug
