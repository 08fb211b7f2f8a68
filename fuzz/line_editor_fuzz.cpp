// Fuzzes the line editor and the number prompt over a scripted terminal whose input ends
// after the script, so every run ends: by Enter, by the break stop, or by the end of the
// input. Checked after each run: the line stays within 255 characters; the cells outside
// the entry keep what they held, moved only by the window's scrolling; row 25 changes only
// through the soft-key line; the cursor stands within the entry; a stop leaves the target
// unwritten.
//
// Input: byte 0 the start row (1-24), byte 1 the start column (1-80, or 81: just past a
// character written in column 80), byte 2 flags (bit 0 redirected input, bit 1 through
// NumberPrompt, bit 2 a single target rather than an integer, bits 3-4 the size of each
// read, bit 5 an output that wants the printed text), byte 3 the colour, byte 4 the read
// at which an interrupt arrives (0: none); the rest is what the terminal sends.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/line_editor.hpp"
#include "console/number_prompt.hpp"
#include "core/program_stop.hpp"
#include "core/screen_model.hpp"
#include "console/text_console.hpp"
#include "tests/unit/fake_terminal.hpp"

namespace rug {
namespace {

// Stops the run at the first broken invariant, so the fuzzer keeps the input.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr int kWindowCells = kWindowBottom * kCols;

// Every cell of the screen distinct by row: code 'A' + row - 1 on a background that the
// console never writes (it writes on black only), so an untouched cell shows where its
// row has gone.
void fillPattern(ScreenModel& s) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      s.at(r, c) = Cell{static_cast<std::uint8_t>('A' + r - 1), static_cast<std::uint8_t>(c % 16),
                        static_cast<std::uint8_t>(1 + r % 7)};
    }
  }
}

const Cell& cellAt(const ScreenModel& s, int place) {
  return s.cells[static_cast<std::size_t>(place)];
}

// How many rows the window has scrolled: every pattern cell still in rows 1-24 must have
// moved up by the same number of rows and no column. -1 when they disagree.
int scrolledRows(const ScreenModel& s) {
  int scrolled = -2;
  for (int r = 1; r <= kWindowBottom; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const Cell& cell = s.at(r, c);
      if (cell.bg == 0) continue;
      const int from = cell.code - 'A' + 1;
      if (from < r || cell.fg != c % 16) return -1;
      if (scrolled == -2) scrolled = from - r;
      if (scrolled != from - r) return -1;
    }
  }
  return scrolled == -2 ? -1 : scrolled;
}

// Row 25: as before, unless the soft-key line was switched; then it is that line or, once
// switched off again, blank in the colour of the entry.
void checkRow25(const ScreenModel& before, const ScreenModel& after, bool mayToggle, int fg) {
  bool same = true;
  for (int c = 1; c <= kCols; ++c) same = same && after.at(kRows, c) == before.at(kRows, c);
  if (same && !after.softKeyLine) return;
  require(mayToggle);
  ScreenModel expected;
  setColour(expected, fg);
  setSoftKeyLine(expected, after.softKeyLine);
  for (int c = 1; c <= kCols; ++c) require(after.at(kRows, c) == expected.at(kRows, c));
}

// The editor alone: the text returned, the cells and the cursor around it.
// `text`: what Enter returned, null after a stop. `lost`: the stop was the terminal going
// away, which may come while a group of keys is taken, past the editor's own ending.
// The stops an edit may end in: a break, or the end of the input (an error on a byte
// stream, the terminal lost on a terminal).
bool stopIsExpected(const ProgramStop& stop, bool bytesAreKeys) {
  if (stop.kind == StopKind::Break) return true;
  if (bytesAreKeys) return stop.kind == StopKind::Error && stop.error == kInputPastEnd;
  return stop.kind == StopKind::TerminalLost;
}

void checkEditor(const ScreenModel& before, const ScreenModel& after, int startPlace, int fg,
                 const Text* text, bool lost) {
  const int lastRowReached = (startPlace + static_cast<int>(kEntryLimit)) / kCols + 1;
  const int scrolled = scrolledRows(after);
  require(scrolled >= 0 && scrolled <= std::max(0, lastRowReached - kWindowBottom));
  const int origin = startPlace - scrolled * kCols;
  const int length = text != nullptr ? static_cast<int>(text->size()) : -1;
  const Cell blank{' ', static_cast<std::uint8_t>(fg), 0};
  for (int place = 0; place < kWindowCells; ++place) {
    const Cell& now = cellAt(after, place);
    const int source = place + scrolled * kCols;  // where this cell stood before
    const bool fromBefore = source < kWindowCells && now == cellAt(before, source);
    if (place < origin) {
      require(fromBefore);  // the prompt and everything above it
    } else if (place - origin < length) {
      require(now == Cell{static_cast<std::uint8_t>((*text)[static_cast<std::size_t>(place - origin)]),
                          static_cast<std::uint8_t>(fg), 0});
    } else if (place - origin <= static_cast<int>(kEntryLimit)) {
      // Where the line has been: its characters, blanks, or what stood there.
      require(fromBefore || (now.bg == 0 && now.fg == fg));
      if (length >= 0) require(fromBefore || now == blank);
    } else {
      require(source < kWindowCells ? fromBefore : now == blank);
    }
  }
  const int cursorPlace = (after.row - 1) * kCols + (after.col - 1);
  require(after.row >= 1 && after.row <= kWindowBottom && after.col >= 1 && after.col <= kCols);
  require(cursorPlace >= origin &&
          cursorPlace <= origin + (length >= 0 ? length : static_cast<int>(kEntryLimit)));
  require(lost || after.cursor == CursorShape::Hidden);
}

// The script arrives up to `chunk` bytes a read, with an interrupt at read `interruptAt`
// (0: none); after it the input has ended.
void loadScript(testing::FakeTerminal& terminal, std::string_view script, std::size_t chunk,
                int interruptAt) {
  terminal.readLimit = chunk;
  terminal.interruptAtRead = interruptAt;
  if (!script.empty()) terminal.type(script);
  terminal.endInput();
}

// The cursor where the entry begins; column 81 stands just past a prompt that ended in
// column 80.
void placeStart(TextConsole& console, int row, int col) {
  if (col > kCols) {
    console.screen.moveCursor(row, kCols);
    console.screen.printText("?");
  } else {
    console.screen.moveCursor(row, col);
  }
}

void runOne(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  const int row = 1 + data[0] % kWindowBottom;
  const int col = 1 + data[1] % (kCols + 1);
  const std::uint8_t flags = data[2];
  const bool bytesAreKeys = (flags & 1) != 0;
  const bool viaPrompt = (flags & 2) != 0;
  const bool singleTarget = (flags & 4) != 0;
  constexpr std::array<std::size_t, 4> kChunks = {1, 7, 64, 4096};
  const std::size_t chunk = kChunks[(flags >> 3) & 3];
  const bool wantsText = (flags & 32) != 0;
  const int fg = data[3] % 16;
  const std::string_view script(reinterpret_cast<const char*>(data + 5), size - 5);

  testing::FakeTerminal terminal(bytesAreKeys, wantsText);
  loadScript(terminal, script, chunk, data[4]);
  ScreenModel pattern;
  fillPattern(pattern);
  TextConsole console(terminal, pattern);
  const ScreenModel& screen = console.screen.model();
  placeStart(console, row, col);
  console.screen.setColour(fg);
  const ScreenModel before = screen;
  const int startPlace = (row - 1) * kCols + (col - 1);

  // Only Ctrl+T switches the soft-key line: its byte, 20, or a sequence that names it.
  constexpr char kCtrlT = '\x14';
  constexpr char kEsc = '\x1b';
  const bool mayToggle = script.find(kCtrlT) != std::string_view::npos ||
                         (!bytesAreKeys && script.find(kEsc) != std::string_view::npos);

  if (!viaPrompt) {
    try {
      const Text text = editLine(console.screen, console.keys);
      require(text.size() <= kEntryLimit);
      checkEditor(before, screen, startPlace, fg, &text, false);
    } catch (const ProgramStop& stop) {
      require(stopIsExpected(stop, bytesAreKeys));
      checkEditor(before, screen, startPlace, fg, nullptr, stop.kind == StopKind::TerminalLost);
    }
    checkRow25(before, screen, mayToggle, fg);
    return;
  }

  constexpr std::int32_t kUnwritten = 0x5A5A5A5A;
  std::int32_t whole = kUnwritten;
  float single = -0.0f;
  bool returned = false;
  try {
    if (singleTarget) {
      NumberPrompt(console, "Quanti giorni lavori all'anno? ", single);
    } else {
      NumberPrompt(console, "Quanto guadagni all'anno? Euro ", whole);
    }
    returned = true;
  } catch (const ProgramStop& stop) {
    require(stopIsExpected(stop, bytesAreKeys));
  }
  if (returned) {
    require(screen.col == 1 && screen.row >= 1 && screen.row <= kWindowBottom);
    if (singleTarget) require(std::isfinite(single));
  } else {
    require(whole == kUnwritten && std::signbit(single) && single == 0.0f);
    require(screen.row >= 1 && screen.row <= kWindowBottom && screen.col >= 1 &&
            screen.col <= kCols);
  }
  checkRow25(before, screen, mayToggle, fg);
}

}  // namespace
}  // namespace rug

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rug::runOne(data, size);
  return 0;
}
