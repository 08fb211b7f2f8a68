// A Windows console for tests: a screen buffer of cells with a window on it, modes, a
// cursor, a colour table and a queue of input records. What is written as bytes is either
// processed as the terminal sequences the port sends (as Windows 10 and later do) or shown
// as text, escape bytes and all (as wine's consoles do). Every call is counted.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/terminal/windows/console_api.hpp"
#include "console/terminal/windows/windows_modes.hpp"

namespace rug::testing {

// The counters let a test tell which way the port drew and how much it sent. Blanks from
// fillBlanks count as a fill but are not added to cellsWritten.
struct FakeConsoleCalls {
  int writes = 0;  // bytes through the output as a file
  std::size_t bytes = 0;
  int characters = 0;  // writeCharacters, writeAttributes, writeCells, fillBlanks
  int attributes = 0;
  int cells = 0;
  int fills = 0;
  std::size_t cellsWritten = 0;  // by the three cell writes
  int cursorMoves = 0;
  int cursorInfos = 0;
  int bufferStates = 0;
};

// The port's calls land in a buffer of cells, with a parallel array for colours given by
// sequences. Direct cell writes go straight to the buffer, while write() passes each byte through
// feed(), which prints it or collects a sequence for runSequence(). The console's cursor is in
// buffer coordinates and the sequences' cursor in window coordinates; write() and syncCursor()
// keep the two in step.
class FakeConsole final : public ConsoleApi {
 public:
  static constexpr int kBufferCols = 120;
  static constexpr int kBufferRows = 60;
  // A legacy console's palette, not the PC's: what a console starts with here.
  static constexpr ConsoleColourTable kConsolePalette{
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // These are the starting modes and code page, named so that a test can compare them with what
  // the port leaves behind.
  static constexpr std::uint32_t kFoundInput = 0x01F7;
  static constexpr std::uint32_t kFoundOutput = 0x0003;
  static constexpr std::uint32_t kFoundCodePage = 850;

  // The colour array takes its size from the buffer, so it has to be filled second. No cell starts
  // with a colour of its own, so each shows its attribute's palette entry.
  explicit FakeConsole(bool processesSequences) : processes_(processesSequences) {
    buffer_.assign(static_cast<std::size_t>(kBufferCols * kBufferRows), ConsoleCell{u' ', 7});
    rgb_.assign(buffer_.size(), kNoRgb);
  }

  // --- what a test arranges and looks at ------------------------------------------------
  ConsoleWindow window{0, 0, 79, 24};
  int cursorX = 0;
  int cursorY = 0;
  std::uint32_t inMode = kFoundInput;
  std::uint32_t outMode = kFoundOutput;
  std::uint32_t codePage = kFoundCodePage;
  std::uint32_t cursorSize = 25;
  bool cursorVisible = true;
  ConsoleColourTable colours = kConsolePalette;
  bool inputIsConsole = true;
  bool outputIsConsole = true;
  FakeConsoleCalls calls;
  // Within the class the clock moves just in waitInput() and sleepMs(), so timeouts are exact and
  // need no real waiting.
  long long nowMs = 1000;
  bool timerRaised = false;
  // Not owned: the watcher last registered, through which a test can raise console events.
  ConsoleEvents* events = nullptr;
  std::deque<ConsoleInput> input;
  std::string written;  // every byte written
  int bells = 0;
  // The terminal sequences' state, where they are processed.
  bool vtCursorHidden = false;
  bool vtSyncOutput = false;
  int vtCursorStyle = 0;  // DECSCUSR's parameter, 0 for the console's default
  bool vtDefaultPen = true;
  int unknownSequences = 0;

  // Asked again for each byte, so turning the output mode's bit on or off changes how the
  // following bytes are taken. A console built without sequences ignores the bit.
  bool processing() const {
    return processes_ && (outMode & console_mode::kVirtualTerminalProcessing) != 0;
  }
  // Unlike at(), this does not check its position: x must be 0 to 119 and y 0 to 59.
  const ConsoleCell& cell(int x, int y) const {
    return buffer_[static_cast<std::size_t>(y * kBufferCols + x)];
  }
  // The text of window row `row` (from 0), `cols` cells wide.
  std::string windowText(int row, int cols = 80) const {
    std::string text;
    for (int c = 0; c < cols; ++c) {
      const char16_t ch = cell(window.left + c, window.top + row).ch;
      // One character per cell, so string positions stay columns; anything beyond ASCII reads as
      // '?'.
      text += ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    return text;
  }
  // The colour a window cell shows, as 0xRRGGBB: the one a sequence gave it, else its
  // attribute's entry in the colour table.
  std::uint32_t shownRgb(int col, int row) const {
    const auto i = static_cast<std::size_t>((window.top + row) * kBufferCols + window.left + col);
    if (rgb_[i] != kNoRgb) return rgb_[i];
    // The table holds 0xBBGGRR, so the outer bytes change places: entry 1, 0x800000, is returned
    // as 0x000080. The low four attribute bits are the foreground. A colour set by index comes
    // back from the line above with its mark, not as an RGB value.
    const std::uint32_t bgr = colours[buffer_[i].attributes & 0x0F];
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
  }
  void key(std::uint16_t vk, char16_t ch, std::uint32_t state = 0) {
    ConsoleInput record;
    record.kind = ConsoleInput::Kind::Key;
    record.key = {true, 1, vk, ch, state};
    input.push_back(record);
  }
  // The window's edges are inclusive, hence the - 1: 100 by 30 from the origin ends at 99, 29.
  // Without a record the port can learn of the change just by asking for the buffer state. The
  // buffer keeps its size.
  void resize(int cols, int rows, bool record) {
    window.right = window.left + cols - 1;
    window.bottom = window.top + rows - 1;
    if (record) input.push_back({ConsoleInput::Kind::BufferSize, {}});
  }
  // Places text in buffer coordinates behind the port's back: no call is counted, and a colour
  // left by a sequence stays on the cell.
  void put(int x, int y, std::string_view text) {
    for (char ch : text) at(x++, y) = {static_cast<char16_t>(ch), 7};
  }

  // --- the console calls ----------------------------------------------------------------
  bool inputMode(std::uint32_t& mode) override {
    // The mode is filled in even when the answer is false; the return value alone says whether
    // this is a console.
    mode = inMode;
    return inputIsConsole;
  }
  bool outputMode(std::uint32_t& mode) override {
    mode = outMode;
    return outputIsConsole;
  }
  bool setInputMode(std::uint32_t mode) override {
    inMode = mode;
    return true;
  }
  bool setOutputMode(std::uint32_t mode) override {
    outMode = mode;
    return true;
  }
  std::uint32_t outputCodePage() override { return codePage; }
  void setOutputCodePage(std::uint32_t page) override { codePage = page; }
  bool cursorInfo(std::uint32_t& size, bool& visible) override {
    size = cursorSize;
    visible = cursorVisible;
    return true;
  }
  void setCursorInfo(std::uint32_t size, bool visible) override {
    ++calls.cursorInfos;
    cursorSize = size;
    cursorVisible = visible;
  }
  bool bufferState(ConsoleBufferState& state) override {
    ++calls.bufferStates;
    state.window = window;
    state.cursorX = cursorX;
    state.cursorY = cursorY;
    return true;
  }
  void setCursorPosition(int x, int y) override {
    ++calls.cursorMoves;
    cursorX = x;
    cursorY = y;
  }
  bool colourTable(ConsoleColourTable& table) override {
    table = colours;
    return true;
  }
  bool setColourTable(const ConsoleColourTable& table) override {
    colours = table;
    return true;
  }
  bool write(std::string_view bytes, std::size_t& count) override {
    ++calls.writes;
    calls.bytes += bytes.size();
    written += bytes;
    // Example: with the window's top at 10 and the cursor at row 12, the sequences' row becomes 2.
    // A wrap still pending is dropped on such a move, but it survives from one write to the next
    // when the cursor stayed put.
    if (vtX_ != cursorX - window.left || vtY_ != cursorY - window.top) {
      vtX_ = cursorX - window.left;  // moved by the console's own calls
      vtY_ = cursorY - window.top;
      pendingWrap_ = false;
    }
    // The cast to unsigned keeps bytes from 0x80 up positive for feed()'s range checks.
    for (char ch : bytes) feed(static_cast<unsigned char>(ch));
    count = bytes.size();
    return true;
  }
  void writeCharacters(int x, int y, const char16_t* chars, std::size_t count) override {
    ++calls.characters;
    calls.cellsWritten += count;
    for (std::size_t i = 0; i < count; ++i) {
      // The attribute stays, and the sequence colour is dropped so that the attribute shows again.
      // at() goes first since it checks the position and rgbAt() does not.
      at(x + static_cast<int>(i), y).ch = chars[i];
      rgbAt(x + static_cast<int>(i), y) = kNoRgb;
    }
  }
  void writeAttributes(int x, int y, const std::uint16_t* attributes, std::size_t count) override {
    ++calls.attributes;
    calls.cellsWritten += count;
    for (std::size_t i = 0; i < count; ++i) {
      at(x + static_cast<int>(i), y).attributes = attributes[i];
      rgbAt(x + static_cast<int>(i), y) = kNoRgb;
    }
  }
  void writeCells(int x, int y, const ConsoleCell* cells, std::size_t count) override {
    ++calls.cells;
    calls.cellsWritten += count;
    for (std::size_t i = 0; i < count; ++i) {
      at(x + static_cast<int>(i), y) = cells[i];
      rgbAt(x + static_cast<int>(i), y) = kNoRgb;
    }
  }
  void fillBlanks(int x, int y, std::size_t count, std::uint16_t attributes) override {
    ++calls.fills;
    for (std::size_t i = 0; i < count; ++i) {
      at(x + static_cast<int>(i), y) = {u' ', attributes};
      rgbAt(x + static_cast<int>(i), y) = kNoRgb;
    }
  }
  // A negative time means waiting without end. With an empty queue nothing could ever end that
  // wait, so it throws instead of hanging the test. Any other wait jumps the clock to its end at
  // once.
  bool waitInput(long long ms) override {
    if (!input.empty()) return true;
    if (ms < 0) throw std::runtime_error("the port waits for keys the test never types");
    nowMs += ms;
    return false;
  }
  std::size_t readInput(ConsoleInput* records, std::size_t capacity) override {
    std::size_t n = 0;
    // Records leave in arrival order; those beyond the capacity stay for the next call.
    while (n < capacity && !input.empty()) {
      records[n++] = input.front();
      input.pop_front();
    }
    return n;
  }
  void watchEvents(ConsoleEvents* watcher) override { events = watcher; }
  std::unique_ptr<ByteSource> streamInput() override { return nullptr; }
  bool raiseTimerResolution() override { return timerRaised = true; }
  void lowerTimerResolution() override { timerRaised = false; }
  long long monotonicMs() override { return nowMs; }
  // A pause takes its time: a control handler's wait for the main thread is one.
  void sleepMs(int ms) override {
    nowMs += ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

 private:
  // Above both 24-bit colours and marked indexes, so it cannot be mistaken for either.
  static constexpr std::uint32_t kNoRgb = 0xFFFFFFFFu;

  // A position outside the buffer throws, so a port that draws too far fails its test instead of
  // landing in a neighbouring row.
  ConsoleCell& at(int x, int y) {
    if (x < 0 || y < 0 || x >= kBufferCols || y >= kBufferRows) {
      throw std::out_of_range("a write outside the console's buffer");
    }
    return buffer_[static_cast<std::size_t>(y * kBufferCols + x)];
  }
  std::uint32_t& rgbAt(int x, int y) { return rgb_[static_cast<std::size_t>(y * kBufferCols + x)]; }

  // One byte written as a file: a character of the text (UTF-8 where the sequences are
  // processed, one cell a byte where they are not), or part of a sequence.
  void feed(unsigned char byte) {
    // Here the bell is the one byte with an effect; escape, carriage return and line feed each
    // fill a cell.
    if (!processing()) {
      if (byte == '\a') {
        ++bells;
        return;
      }
      printCell(byte);
      return;
    }
    if (inSequence_) {
      sequence_ += static_cast<char>(byte);
      // A byte from 0x40 to 0x7E ends a sequence, but '[' is itself in that range, so the length
      // check keeps "\x1b[" open.
      if (sequence_.size() >= 3 && byte >= 0x40 && byte <= 0x7E) {
        runSequence(sequence_);
        sequence_.clear();
        inSequence_ = false;
      }
      return;
    }
    if (utf8Left_ > 0) {
      // Each following byte adds six bits: E2 94 80 goes 0x02, 0x94, 0x2500, and the finished code
      // takes one cell.
      utf8_ = (utf8_ << 6) | (byte & 0x3F);
      if (--utf8Left_ == 0) printCell(utf8_);
      return;
    }
    switch (byte) {
      case 0x1B: inSequence_ = true; sequence_ = "\x1b"; return;
      case '\a': ++bells; return;
      case '\r': vtX_ = 0; pendingWrap_ = false; syncCursor(); return;
      // The column is kept, and on the bottom row the cursor stays where it is: the window does
      // not scroll.
      case '\n': vtY_ = std::min(vtY_ + 1, window.rows() - 1); syncCursor(); return;
      case '\b': vtX_ = std::max(vtX_ - 1, 0); pendingWrap_ = false; syncCursor(); return;
      default: break;
    }
    // The longest form is tested first, because its lead bytes would also pass the lower limits.
    if (byte >= 0xF0) { utf8_ = byte & 0x07; utf8Left_ = 3; return; }
    if (byte >= 0xE0) { utf8_ = byte & 0x0F; utf8Left_ = 2; return; }
    if (byte >= 0xC0) { utf8_ = byte & 0x1F; utf8Left_ = 1; return; }
    printCell(byte);
  }

  void printCell(std::uint32_t ch) {
    if (!processing()) {
      // Shown as text at the console's cursor, which moves on.
      at(cursorX, cursorY) = {static_cast<char16_t>(ch), 7};
      // Text runs on at the window's left edge one row down. The row is not held to the window;
      // printing past the buffer throws in at().
      if (++cursorX >= window.right + 1) {
        cursorX = window.left;
        ++cursorY;
      }
      return;
    }
    // A character in the last column leaves the cursor there, and the wrap happens when the next
    // one prints. A row filled exactly to its end therefore does not move the cursor down.
    if (pendingWrap_) {
      vtX_ = 0;
      vtY_ = std::min(vtY_ + 1, window.rows() - 1);
      pendingWrap_ = false;
    }
    at(window.left + vtX_, window.top + vtY_) = {static_cast<char16_t>(ch), 7};
    rgbAt(window.left + vtX_, window.top + vtY_) = pen_;
    if (vtX_ + 1 >= window.cols()) {
      pendingWrap_ = true;
    } else {
      ++vtX_;
    }
    syncCursor();
  }

  // Without this, the next write() would see two different positions, take it for a move by the
  // console's own calls and drop a pending wrap.
  void syncCursor() {
    cursorX = window.left + vtX_;
    cursorY = window.top + vtY_;
  }

  void runSequence(const std::string& s) {
    if (s.size() < 3 || s[1] != '[') {
      ++unknownSequences;
      return;
    }
    const char final = s.back();
    // Escape, '[' and the final byte are cut off: "\x1b[12;40H" leaves "12;40", which parses to 12
    // and 40 and puts the cursor at row 11, column 39.
    std::string body = s.substr(2, s.size() - 3);
    const bool privateMode = !body.empty() && body[0] == '?';
    if (privateMode) body.erase(0, 1);
    const bool space = !body.empty() && body.back() == ' ';
    if (space) body.pop_back();
    std::vector<int> p;
    std::size_t at = 0;
    // The <= lets an empty body or a trailing ';' add a zero, so p has at least one entry and p[0]
    // below is valid. A field that is not empty must start with a number, or std::stoi throws.
    while (at <= body.size()) {
      const std::size_t end = std::min(body.find(';', at), body.size());
      p.push_back(end > at ? std::stoi(body.substr(at, end - at)) : 0);
      at = end + 1;
    }
    // A missing or zero parameter takes the fallback, so "\x1b[A" moves up one row and "\x1b[H"
    // goes to the top left.
    const auto param = [&p](std::size_t i, int fallback) {
      return i < p.size() && p[i] != 0 ? p[i] : fallback;
    };
    // A colour change between the last column and the next character keeps the wrap pending; any
    // other sequence cancels it.
    pendingWrap_ = pendingWrap_ && final == 'm';
    if (privateMode && (final == 'h' || final == 'l')) {
      if (p[0] == 25) vtCursorHidden = final == 'l';
      else if (p[0] == 2026) vtSyncOutput = final == 'h';
      else ++unknownSequences;
      return;
    }
    if (space && final == 'q') {
      vtCursorStyle = p[0];
      return;
    }
    switch (final) {
      case 'H': vtY_ = param(0, 1) - 1; vtX_ = param(1, 1) - 1; break;
      // The four relative moves stop at the window's edges.
      case 'A': vtY_ = std::max(0, vtY_ - param(0, 1)); break;
      case 'B': vtY_ = std::min(window.rows() - 1, vtY_ + param(0, 1)); break;
      case 'C': vtX_ = std::min(window.cols() - 1, vtX_ + param(0, 1)); break;
      case 'D': vtX_ = std::max(0, vtX_ - param(0, 1)); break;
      case 'K': erase(vtY_, vtX_, window.cols()); break;
      case 'J':
        if (p[0] == 2) {
          for (int r = 0; r < window.rows(); ++r) erase(r, 0, window.cols());
        } else {
          erase(vtY_, vtX_, window.cols());
          for (int r = vtY_ + 1; r < window.rows(); ++r) erase(r, 0, window.cols());
        }
        break;
      case 'm': pen(p); break;
      default: ++unknownSequences; break;
    }
    syncCursor();
  }

  // Erased cells go back to attribute 7 with no colour of their own, whatever the pen is. The
  // range excludes `to`, and the cursor stays.
  void erase(int row, int from, int to) {
    for (int c = from; c < to; ++c) {
      at(window.left + c, window.top + row) = {u' ', 7};
      rgbAt(window.left + c, window.top + row) = kNoRgb;
    }
  }

  void pen(const std::vector<int>& p) {
    // Parameters apply from left to right, so a colour after a reset leaves the pen not default.
    // "\x1b[m" arrives as a single 0 and resets.
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int n = p[i];
      if (n == 0) {
        vtDefaultPen = true;
        pen_ = kNoRgb;
      } else if ((n == 38 || n == 48) && i + 1 < p.size() && p[i + 1] == 2 && i + 4 < p.size()) {
        // 38;2;255;128;0 gives 0xFF8000. A background (48) is read past without being stored,
        // though it too ends the default pen. Skipping four more parameters keeps the components
        // from being read as codes.
        if (n == 38) pen_ = static_cast<std::uint32_t>((p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4]);
        vtDefaultPen = false;
        i += 4;
      } else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
        // Bit 24 marks an index, so index 9 is stored as 0x01000009 and differs from the RGB
        // colour 0x000009.
        if (n == 38) pen_ = 0x01000000u | static_cast<std::uint32_t>(p[i + 2]);  // an index
        vtDefaultPen = false;
        i += 2;
      } else {
        vtDefaultPen = false;
        ++unknownSequences;
      }
    }
  }

  bool processes_;
  std::vector<ConsoleCell> buffer_;
  // Same size and indexing as buffer_; an entry other than kNoRgb overrides the cell's attribute
  // in shownRgb().
  std::vector<std::uint32_t> rgb_;
  std::uint32_t pen_ = kNoRgb;
  // The collected bytes, here and in the UTF-8 fields, outlive a call, so a sequence or character
  // split over two writes is still completed.
  bool inSequence_ = false;
  std::string sequence_;
  std::uint32_t utf8_ = 0;
  int utf8Left_ = 0;
  int vtX_ = 0;  // the sequences' cursor, in the window
  int vtY_ = 0;
  bool pendingWrap_ = false;
};

}  // namespace rug::testing
