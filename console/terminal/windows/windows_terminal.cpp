// Choices worth knowing:
// - Nothing is written before the first update, which is the program's first clearing: the
//   look at whether the console processes terminal sequences (a write) waits for it, and so
//   do the colour table and the code page, which change what the console shows.
// - The cell path writes each run of changed cells with the least the console needs: the
//   characters alone where the colours stand, the colours alone where the characters stand.
// - The window's size is read once an update draws something, and every so often while
//   nothing is drawn: a console need not report a resize. The cells are drawn where the
//   window stood when it took its size: scrolling back through the buffer moves nothing.
// - The insert cursor is half of the cell on both paths: the console's own cursor size,
//   which the console keeps beside the terminal sequences.
#include "console/terminal/windows/windows_terminal.hpp"

#include <algorithm>
#include <iterator>

#include "console/terminal/colour_map.hpp"
#include "console/terminal/cp437.hpp"
#include "console/terminal/frame_present.hpp"
#include "console/terminal/pass_text.hpp"
#include "core/program_stop.hpp"

namespace rug {

namespace {

// Two runs of a row closer than this come as one call: a call costs more than a few cells.
constexpr int kRunGap = 4;

// The console's cursor sizes: the usual quarter of a cell, and half of it for insert mode.
constexpr std::uint32_t kUnderlineSize = 25;
constexpr std::uint32_t kHalfCellSize = 50;

std::uint16_t attributesOf(const Cell& cell) {
  return static_cast<std::uint16_t>((cell.fg & 0x0F) | ((cell.bg & 0x0F) << 4));
}

ConsoleCell consoleCell(const Cell& cell) {
  return {static_cast<char16_t>(kCp437Glyphs[cell.code]), attributesOf(cell)};
}

// Ctrl+C as the console's key record has it, for the event that stands for it.
constexpr ConsoleKeyRecord kCtrlCRecord{true, 1, 'C', 3, console_key::kLeftCtrl};

bool isCtrlC(const ConsoleKeyRecord& record) { return record.keyDown && record.unicodeChar == 3; }

ColourDepth sequenceDepth(const WindowsTerminalSettings& settings) {
  if (const auto chosen = depthFromSettings(settings.colorterm, settings.noColor)) return *chosen;
  // A console that takes terminal sequences takes 24-bit colours; a terminal that says
  // what it is (over a remote session) is taken at its word, as elsewhere.
  if (!settings.term.empty()) return colourDepthFor(settings.colorterm, settings.term);
  return ColourDepth::TrueColour;
}

}  // namespace

WindowsTerminal::WindowsTerminal(std::unique_ptr<ConsoleApi> api,
                                 const WindowsTerminalSettings& settings)
    : api_(std::move(api)), settings_(settings) {
  // The handlers first, so that no end can find a setting changed without its undo.
  api_->watchEvents(this);
  takeConsole();
  if (!inConsole_) stream_ = api_->streamInput();
  // The system's timer ticks every 15.6 ms unless asked for more: the title's colours and
  // the live counter wait for the next hundredth of a second.
  timerRaised_ = interactive() && api_->raiseTimerResolution();
  outBytes_.reserve(8192);
}

WindowsTerminal::~WindowsTerminal() {
  if (!restored_) restore(ScreenModel{});
}

void WindowsTerminal::breakEvent() { breakEvents_.fetch_add(1); }

void WindowsTerminal::ctrlCEvent() { ctrlCEvents_.fetch_add(1); }

void WindowsTerminal::endNow() { handBack_.handBackNow(*api_); }

void WindowsTerminal::publishHandBack() {
  HandBackCopy copy;
  if (path_ == Path::Sequences) copy.reset = modes_.undoSequence();
  copy.settings = taken_.undoOrder();
  copy.colours = foundColours_;
  handBack_.publish(std::move(copy));
}

void WindowsTerminal::change(ConsoleSetting setting, std::uint32_t found) {
  if (taken_.record(setting, found)) publishHandBack();
}

void WindowsTerminal::takeConsole() {
  std::uint32_t inMode = 0;
  inConsole_ = api_->inputMode(inMode);
  outConsole_ = api_->outputMode(foundOutputMode_);
  if (inConsole_) {
    change(ConsoleSetting::InputMode, inMode);
    api_->setInputMode(programInputMode(inMode));
  }
}

// At the first update: terminal sequences where the console processes them, else cells.
void WindowsTerminal::choosePath() {
  std::uint32_t size = 0;
  bool visible = false;
  if (api_->cursorInfo(size, visible)) change(ConsoleSetting::Cursor, packCursor(size, visible));
  change(ConsoleSetting::OutputMode, foundOutputMode_);
  if (api_->setOutputMode(programOutputMode(foundOutputMode_)) && sequencesProcessed()) {
    path_ = Path::Sequences;
    change(ConsoleSetting::OutputCodePage, api_->outputCodePage());
    api_->setOutputCodePage(console_mode::kUtf8CodePage);
    RendererOptions options;
    options.depth = sequenceDepth(settings_);
    options.modes = &modes_;  // each mode recorded as the renderer sets it
    options.cursorShapes = false;
    renderer_ = Renderer(options);
    publishHandBack();
    return;
  }
  api_->setOutputMode(foundOutputMode_);
  path_ = Path::Cells;
  // The PC colours in the console's own table, whose numbers are the screen's.
  if (api_->colourTable(foundColours_)) {
    change(ConsoleSetting::Colours, 0);
    api_->setColourTable(pcColourTable());
  }
}

// Some consoles take the mode bit and still print the sequences as text: a sequence that
// changes nothing on screen (the attributes reset) must leave the cursor where it was.
// Where it moved, its cells are blanked again; the first drawing clears them anyway.
bool WindowsTerminal::sequencesProcessed() {
  ConsoleBufferState before;
  ConsoleBufferState after;
  static constexpr std::string_view kProbe = "\x1b[0m";
  std::size_t written = 0;
  if (!api_->bufferState(before) || !api_->write(kProbe, written) || !api_->bufferState(after)) {
    return false;
  }
  if (after.cursorX == before.cursorX && after.cursorY == before.cursorY) return true;
  api_->setCursorPosition(before.cursorX, before.cursorY);
  api_->write(std::string(kProbe.size(), ' '), written);
  api_->setCursorPosition(before.cursorX, before.cursorY);
  return false;
}

bool WindowsTerminal::lookAtWindow(bool now) {
  const long long ms = api_->monotonicMs();
  if (!now && windowKnown_ && ms - windowLookedAt_ < kWindowLookMs) return false;
  windowLookedAt_ = ms;
  ConsoleBufferState state;
  if (!api_->bufferState(state) || state.window.rows() <= 0 || state.window.cols() <= 0) {
    return false;
  }
  // A window moved over the buffer at the same size (the user scrolls back through a
  // classic console's lines) leaves the screen where it is drawn.
  if (windowKnown_ && state.window.rows() == window_.rows() &&
      state.window.cols() == window_.cols()) {
    return false;
  }
  window_ = state.window;
  windowKnown_ = true;
  windowChanged();
  return true;
}

void WindowsTerminal::windowChanged() {
  if (path_ == Path::Sequences) {
    renderer_.setSize(window_.rows(), window_.cols());
    renderer_.invalidate();
  } else {
    front_.invalidate();
    noticeShown_ = false;
    cursorKnown_ = false;
  }
  drawnRevision_ = ~std::uint64_t{0};
}

void WindowsTerminal::writeAll(std::string_view bytes) {
  if (outputLost_) return;
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (!api_->write(bytes.substr(0, std::min<std::size_t>(bytes.size(), 1u << 20)), written) ||
        written == 0) {
      // The reader has gone (a closed pipe, a full disk): end quietly.
      outputLost_ = true;
      throw ProgramStop{StopKind::TerminalLost, 0, {}};
    }
    bytes.remove_prefix(std::min(written, bytes.size()));
  }
}

void WindowsTerminal::present(const ScreenModel& model, std::string_view text, int bells,
                              bool passEnd) {
  if (outputLost_) return;
  if (!outConsole_) {
    // A byte stream: the printed text, without a copy per pass of a loop that repeats.
    if (passAddsText(lastPass_, text, passEnd)) writeAll(text);
    return;
  }
  if (path_ == Path::Unknown) choosePath();
  // The window is read when something is to be drawn, and every so often besides.
  lookAtWindow(model.revision != drawnRevision_);
  if (path_ == Path::Sequences) {
    presentSequences(model, bells);
    return;
  }
  presentCells(model);
  outBytes_.assign(static_cast<std::size_t>(std::max(bells, 0)), '\a');
  if (!outBytes_.empty()) writeAll(outBytes_);
}

void WindowsTerminal::presentSequences(const ScreenModel& model, int bells) {
  const auto rendered = [this](bool added) {
    if (added) publishHandBack();
  };
  presentFrame(renderer_, model, modes_, bells, outBytes_, rendered,
               [this](const std::string& bytes) { writeAll(bytes); });
  drawnRevision_ = model.revision;
  if (!renderer_.terminalTooSmall()) setCursorShape(model.cursor);
}

void WindowsTerminal::presentCells(const ScreenModel& model) {
  // The revision goes up with every change of a cell, of the cursor's shape and of its
  // place while it shows: an unchanged model needs no call to the console.
  if (model.revision == drawnRevision_) return;
  drawnRevision_ = model.revision;
  if (window_.rows() < kMinRows || window_.cols() < kMinCols) {
    drawNotice();
    return;
  }
  if (!front_.known()) {
    // The whole window cleared, as a first drawing on a terminal clears it.
    for (int y = window_.top; y <= window_.bottom; ++y) {
      api_->fillBlanks(window_.left, y, static_cast<std::size_t>(window_.cols()), 7);
    }
    drawn_.fill(ConsoleCell{u' ', 7});
  }
  runs_.clear();
  front_.takeChanges(model, std::min(kRows, window_.rows()), kRunGap, runs_);
  for (const CellRun& run : runs_) drawRun(model, run);
  placeCursor(model);
}

void WindowsTerminal::drawNotice() {
  if (noticeShown_) return;
  noticeShown_ = true;
  for (int y = window_.top; y <= window_.bottom; ++y) {
    api_->fillBlanks(window_.left, y, static_cast<std::size_t>(window_.cols()), 7);
  }
  const std::vector<std::string_view> lines = tooSmallNotice(window_.cols());
  const std::size_t shown = std::min(lines.size(), static_cast<std::size_t>(window_.rows()));
  for (std::size_t i = 0; i < shown; ++i) {
    runChars_.clear();
    for (char ch : lines[i]) {
      runChars_ += static_cast<char16_t>(kCp437Glyphs[static_cast<std::uint8_t>(ch)]);
    }
    api_->writeCharacters(window_.left, window_.top + static_cast<int>(i), runChars_.data(),
                          runChars_.size());
  }
  setCursorShape(CursorShape::Hidden);
  // Whatever it covered is drawn again once the window is large enough.
  front_.invalidate();
  cursorKnown_ = false;
}

void WindowsTerminal::drawRun(const ScreenModel& model, const CellRun& run) {
  runCells_.clear();
  bool sameCharacters = true;
  bool sameColours = true;
  const auto first = static_cast<std::size_t>((run.row - 1) * kCols + (run.col - 1));
  for (int i = 0; i < run.length; ++i) {
    const ConsoleCell cell = consoleCell(model.at(run.row, run.col + i));
    ConsoleCell& was = drawn_[first + static_cast<std::size_t>(i)];
    sameCharacters = sameCharacters && cell.ch == was.ch;
    sameColours = sameColours && cell.attributes == was.attributes;
    was = cell;
    runCells_.push_back(cell);
  }
  const int x = window_.left + run.col - 1;
  const int y = window_.top + run.row - 1;
  const auto count = static_cast<std::size_t>(run.length);
  if (sameColours) {
    runChars_.clear();
    for (const ConsoleCell& c : runCells_) runChars_ += c.ch;
    api_->writeCharacters(x, y, runChars_.data(), count);
  } else if (sameCharacters) {
    runAttributes_.clear();
    for (const ConsoleCell& c : runCells_) runAttributes_.push_back(c.attributes);
    api_->writeAttributes(x, y, runAttributes_.data(), count);
  } else {
    api_->writeCells(x, y, runCells_.data(), count);
  }
}

void WindowsTerminal::placeCursor(const ScreenModel& model, bool evenHidden) {
  if (evenHidden || model.cursor != CursorShape::Hidden) {
    const int x = window_.left + std::min(model.col, kCols) - 1;
    const int y = window_.top + std::min(model.row, std::min(kRows, window_.rows())) - 1;
    if (!cursorKnown_ || x != cursorX_ || y != cursorY_) {
      api_->setCursorPosition(x, y);
      cursorX_ = x;
      cursorY_ = y;
      cursorKnown_ = true;
    }
  }
  setCursorShape(model.cursor);
}

void WindowsTerminal::setCursorShape(CursorShape shape) {
  if (shapeKnown_ && shape == shape_) return;
  api_->setCursorInfo(shape == CursorShape::HalfBlock ? kHalfCellSize : kUnderlineSize,
                      shape != CursorShape::Hidden);
  shape_ = shape;
  shapeKnown_ = true;
}

bool WindowsTerminal::readKeys(std::vector<KeyEvent>& out, std::size_t room, WaitNs timeout) {
  if (!inConsole_) return streamKeys_.readKeys(*stream_, out, room, timeout);
  if (room == 0) return false;
  if (timeout != 0 && !api_->waitInput(timeout < 0 ? -1 : wholeMilliseconds(timeout))) return false;
  // A control event already here comes before the records read now.
  takeControlEvents(&out);
  ConsoleInput records[64];
  std::size_t taken = 0;
  while (taken < room) {
    const std::size_t got =
        api_->readInput(records, std::min<std::size_t>(std::size(records), room - taken));
    if (got == 0) break;
    taken += got;
    for (std::size_t i = 0; i < got; ++i) {
      const ConsoleInput& record = records[i];
      if (record.kind == ConsoleInput::Kind::Key) {
        const std::size_t before = out.size();
        keys_.translate(record.key, out);
        // A break or a Ctrl+C from a key record may be the second half of a control event's.
        if (out.size() > before) {
          ControlPairing* pairing = out.back().kind == KeyEvent::Kind::Break ? &breaks_
                                    : isCtrlC(record.key)                    ? &ctrlCs_
                                                                             : nullptr;
          if (pairing != nullptr && !pairing->fromKey(api_->monotonicMs())) out.pop_back();
        }
      } else if (record.kind == ConsoleInput::Kind::BufferSize && outConsole_ &&
                 path_ != Path::Unknown) {
        lookAtWindow(true);
      }
    }
  }
  return false;
}

// The translator holds at most the first half of a character, which alone is no key.
void WindowsTerminal::dropHeldKeys() { streamKeys_.dropHeldKeys(); }

void WindowsTerminal::takeControlEvents(std::vector<KeyEvent>* keys) {
  for (int events = breakEvents_.exchange(0); events > 0; --events) {
    if (breaks_.fromEvent(api_->monotonicMs())) interruptPending_ = true;
  }
  if (keys == nullptr) return;
  for (int events = ctrlCEvents_.exchange(0); events > 0; --events) {
    if (ctrlCs_.fromEvent(api_->monotonicMs())) keys_.translate(kCtrlCRecord, *keys);
  }
}

bool WindowsTerminal::takeInterrupt() {
  takeControlEvents(nullptr);
  const bool pending = interruptPending_;
  interruptPending_ = false;
  return pending;
}

long long WindowsTerminal::monotonicMs() { return api_->monotonicMs(); }

void WindowsTerminal::sleepMs(int ms) { api_->sleepMs(ms > 0 ? ms : 0); }

void WindowsTerminal::restore(const ScreenModel& model) {
  if (restored_) return;
  restored_ = true;
  // A control event's hand-back that came first has done it all already.
  if (handBack_.claim()) {
    if (outConsole_ && !outputLost_ && path_ != Path::Unknown) {
      try {
        if (path_ == Path::Sequences) {
          writeAll(renderer_.finalDrawing(model) + modes_.undoSequence());
        } else if (windowKnown_) {
          cursorKnown_ = false;
          placeCursor(model, true);
        }
      } catch (const ProgramStop&) {
      }
    }
    // The settings as found, newest first.
    for (const SavedSetting& s : taken_.undoOrder()) applySaved(*api_, s, foundColours_);
    handBack_.finish();
  }
  if (timerRaised_) api_->lowerTimerResolution();
  api_->watchEvents(nullptr);
}

}  // namespace rug
